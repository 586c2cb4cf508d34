#include "ui/exports.h"

namespace zelpan {

Exports::Exports(WindowContext& ctx, Monitor& monitor) : ctx_(ctx), monitor_(monitor) {}

void Exports::export_to_excel() {}

}  // namespace zelpan
