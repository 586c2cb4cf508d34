// Process entry. The window is not built yet: the program says so and ends.
#include <cstdio>

int main() {
  std::puts("ZELPAN-TRV: интерфейс ещё не собран.");
  return 0;
}
