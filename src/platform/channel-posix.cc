/*
 * Moves length-prefixed frames over a stream socket and limits how many may be in flight by
 * counting credits. A put checks the size, makes sure a credit is there, writes header and
 * payload, and then spends the credit; a take reads the header, then the payload, and sends one
 * credit byte back. Frames and credits are both read from the same descriptor, so one end must not
 * both put and take. Once broken_ is set, later puts and takes throw before touching the socket.
 */
#include "platform/channel.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zelpan::platform {

namespace {

constexpr std::size_t kHeaderBytes = 5;
constexpr char kCreditByte = '\x01';
// Payloads are read in slices, so a length that no data follows never allocates the whole of it.
constexpr std::size_t kReadSlice = std::size_t{16} << 20;

std::string io_error(const char* what, int err) {
  return std::string("Канал worker-процесса: ") + what + ": " + std::strerror(err);
}

enum class ReadResult { kDone, kEndOfInput, kShort };

// Reads exactly n bytes. kEndOfInput: the input ended before the first byte; kShort: inside them.
ReadResult read_exact(int fd, char* data, std::size_t n) {
  // recv may return fewer bytes than asked, so the loop carries on from got. If the peer closes
  // after 3 of 5 header bytes the result is kShort; after none of them it is kEndOfInput.
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::recv(fd, data + got, n - got, 0);
    if (r > 0) {
      got += static_cast<std::size_t>(r);
    } else if (r == 0) {
      return got == 0 ? ReadResult::kEndOfInput : ReadResult::kShort;
    } else if (errno != EINTR) {
      throw ChannelError(io_error("чтение", errno));
    }
  }
  return ReadResult::kDone;
}

}  // namespace

FrameChannel::FrameChannel(int fd, std::size_t max_frame_bytes) : fd_(fd), max_frame_bytes_(max_frame_bytes) {}

FrameChannel::~FrameChannel() {
  if (fd_ >= 0) ::close(fd_);
}

// Closing is left to the destructor, so the descriptor number cannot be reused under a thread
// still blocked on it. A blocked recv then sees end of input and a blocked send gets EPIPE.
// broken_ is not touched, since the thread that puts or takes owns it.
void FrameChannel::shutdown() { ::shutdown(fd_, SHUT_RDWR); }

void FrameChannel::collect_credits(bool wait) {
  // When waiting, one successful read is enough to return; otherwise the loop drains what has
  // already arrived until the socket would block. Each byte read is one credit, whatever its
  // value.
  for (;;) {
    char buf[16];
    const ssize_t r = ::recv(fd_, buf, sizeof(buf), wait ? 0 : MSG_DONTWAIT);
    if (r > 0) {
      credits_ += static_cast<int>(r);
      // The taker can return no more credits than frames were sent. With 3 credits left 5 frames
      // are out, so 5 bytes bring the count to 8 and a sixth would make 9.
      if (credits_ > kChannelCredits) {
        broken_ = true;
        throw ChannelError("Канал worker-процесса: лишние подтверждения, обмен нарушен.");
      }
      if (wait) return;
      continue;
    }
    if (r == 0) {
      broken_ = true;
      throw ChannelError("Канал worker-процесса закрыт.");
    }
    if (errno == EINTR) continue;
    if (!wait && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    broken_ = true;
    throw ChannelError(io_error("чтение", errno));
  }
}

void FrameChannel::check_size(std::size_t size) const {
  // Comes before any wait or write, so an oversized payload is refused without breaking the
  // channel.
  if (broken_) throw ChannelError("Канал worker-процесса закрыт.");
  if (size > max_frame_bytes_) {
    throw ChannelError("Сообщение слишком большое: " + std::to_string(size) + " байт (макс. " +
                       std::to_string(max_frame_bytes_) + ").");
  }
}

void FrameChannel::send_bytes(const char* data, std::size_t size) { send_pieces({{data, size}}); }

void FrameChannel::send_frame(std::string_view payload) {
  const auto len = static_cast<std::uint32_t>(payload.size());
  // A payload of 300 bytes gives the header 2C 01 00 00 01: the length with its low byte first,
  // then the version.
  const char header[kHeaderBytes] = {static_cast<char>(len & 0xff), static_cast<char>((len >> 8) & 0xff),
                                     static_cast<char>((len >> 16) & 0xff), static_cast<char>((len >> 24) & 0xff),
                                     static_cast<char>(kFrameVersion)};
  send_pieces({{header, kHeaderBytes}, payload});
}

// One gathered write per attempt; a partial write resumes where the socket stopped, inside whichever piece.
void FrameChannel::send_pieces(std::initializer_list<std::string_view> pieces) {
  constexpr std::size_t kMaxPieces = 4;
  if (pieces.size() > kMaxPieces) throw std::logic_error("send_pieces: too many pieces");
  std::size_t sent = 0;
  std::size_t total = 0;
  for (const std::string_view piece : pieces) total += piece.size();
  while (sent < total) {
    iovec iov[kMaxPieces];
    std::size_t n = 0;
    std::size_t skip = sent;
    for (const std::string_view piece : pieces) {
      // Pieces already sent in full are passed over. With a 5-byte header, a 100-byte payload and
      // 12 bytes sent, skip drops to 7 and the next write starts at payload byte 7 with 93 bytes
      // left.
      if (skip >= piece.size()) {
        skip -= piece.size();
        continue;
      }
      iov[n++] = {const_cast<char*>(piece.data()) + skip, piece.size() - skip};
      skip = 0;
    }
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = n;
    // MSG_NOSIGNAL turns a write to a closed peer into EPIPE instead of a SIGPIPE that could end
    // the process.
    const ssize_t r = ::sendmsg(fd_, &msg, MSG_NOSIGNAL);
    if (r < 0) {
      if (errno == EINTR) continue;
      broken_ = true;
      if (errno == EPIPE || errno == ECONNRESET) throw ChannelError("Канал worker-процесса закрыт.");
      throw ChannelError(io_error("запись", errno));
    }
    sent += static_cast<std::size_t>(r);
  }
}

void FrameChannel::put(std::string_view payload) {
  check_size(payload.size());
  while (credits_ == 0) collect_credits(true);
  send_frame(payload);
  --credits_;
}

bool FrameChannel::put_nowait(std::string_view payload) {
  check_size(payload.size());
  // Credits returned since the last put are still in the socket, so they must be counted before
  // deciding that none is left.
  collect_credits(false);
  if (credits_ == 0) return false;
  send_frame(payload);
  --credits_;
  return true;
}

void FrameChannel::put_streamed(std::size_t size, const std::function<void(const PayloadWriter&)>& write_payload) {
  check_size(size);
  while (credits_ == 0) collect_credits(true);
  const auto len = static_cast<std::uint32_t>(size);
  const char header[kHeaderBytes] = {static_cast<char>(len & 0xff), static_cast<char>((len >> 8) & 0xff),
                                     static_cast<char>((len >> 16) & 0xff), static_cast<char>((len >> 24) & 0xff),
                                     static_cast<char>(kFrameVersion)};
  send_bytes(header, kHeaderBytes);
  std::size_t sent = 0;
  try {
    write_payload([&](std::string_view piece) {
      // Checked before sending, so surplus bytes never reach the socket; sent never exceeds size,
      // so the subtraction cannot wrap.
      if (piece.size() > size - sent) throw ChannelError("Канал worker-процесса: сообщение длиннее объявленного.");
      send_bytes(piece.data(), piece.size());
      sent += piece.size();
    });
  } catch (...) {
    // The header has already promised size bytes, so the taker would read a following frame as the
    // rest of this payload.
    broken_ = true;
    throw;
  }
  if (sent != size) {
    broken_ = true;
    throw ChannelError("Канал worker-процесса: сообщение короче объявленного.");
  }
  --credits_;
}

std::size_t FrameChannel::take_header() {
  if (broken_) throw ChannelError("Канал worker-процесса закрыт.");
  unsigned char header[kHeaderBytes];
  switch (read_exact(fd_, reinterpret_cast<char*>(header), kHeaderBytes)) {
    case ReadResult::kDone: break;
    case ReadResult::kEndOfInput:
      broken_ = true;
      throw ChannelError("Канал worker-процесса закрыт.");
    case ReadResult::kShort:
      broken_ = true;
      throw ChannelError("Канал worker-процесса: сообщение оборвано.");
  }
  const std::size_t len = std::size_t{header[0]} | (std::size_t{header[1]} << 8) | (std::size_t{header[2]} << 16) |
                          (std::size_t{header[3]} << 24);
  if (header[4] != kFrameVersion) {
    broken_ = true;
    throw ChannelError("Канал worker-процесса: неизвестная версия сообщения " + std::to_string(header[4]) + ".");
  }
  if (len > max_frame_bytes_) {
    broken_ = true;
    throw ChannelError("Канал worker-процесса: сообщение слишком большое: " + std::to_string(len) + " байт.");
  }
  return len;
}

void FrameChannel::read_payload_bytes(char* data, std::size_t size) {
  if (size == 0) return;
  if (read_exact(fd_, data, size) != ReadResult::kDone) {
    broken_ = true;
    throw ChannelError("Канал worker-процесса: сообщение оборвано.");
  }
}

void FrameChannel::return_credit() {
  // The sender may be gone by now; the frame it sent is whole and still counts as taken.
  ssize_t r;
  do {
    r = ::send(fd_, &kCreditByte, 1, MSG_NOSIGNAL);
  } while (r < 0 && errno == EINTR);
}

std::string FrameChannel::take() {
  const std::size_t len = take_header();
  std::string payload;
  while (payload.size() < len) {
    const std::size_t have = payload.size();
    // Once a first slice has arrived the rest is read into memory of the frame's full size: growing by
    // slices would copy a large frame several times over.
    if (have > 0) payload.reserve(len);
    payload.resize(have + std::min(kReadSlice, len - have));
    read_payload_bytes(payload.data() + have, payload.size() - have);
  }
  // Reached only with a whole frame in hand, so a failed take gives no credit back; an empty
  // payload skips the loop and still returns one.
  return_credit();
  return payload;
}

void FrameChannel::take_streamed(const std::function<void(std::size_t size, const PayloadReader&)>& read_payload) {
  const std::size_t len = take_header();
  std::size_t left = len;
  try {
    read_payload(len, [&](char* data, std::size_t size) {
      if (size > left) throw ChannelError("Канал worker-процесса: чтение за концом сообщения.");
      read_payload_bytes(data, size);
      left -= size;
    });
  } catch (...) {
    broken_ = true;
    throw;
  }
  if (left != 0) {
    broken_ = true;
    throw ChannelError("Канал worker-процесса: сообщение прочитано не до конца.");
  }
  return_credit();
}

std::pair<int, int> make_socket_pair() {
  int fds[2];
  // Without SOCK_CLOEXEC a program started meanwhile could inherit the ends and keep them open,
  // and the peer would then not see end of input.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    throw ChannelError(io_error("socketpair", errno));
  }
  return {fds[0], fds[1]};
}

}  // namespace zelpan::platform
