/*
 * Turns pixels or PNG bytes in memory into Tk photo images and hands back the generated name,
 * which is the only handle the caller keeps. Raw pixels go in two steps, an empty image made by
 * script and then a block put through Tk's C interface; PNG bytes are decoded by Tk itself.
 */
#include "tk/photo.h"

#include <tcl.h>
#include <tk.h>

namespace zelpan::tk {

std::string create_photo(Interp& interp, const platform::RgbaImage& image) {
  const std::string name = interp.new_id("zelpan_img");
  interp.call({"image", "create", "photo", name, "-width", image.width, "-height", image.height});
  Tk_PhotoHandle handle = Tk_FindPhoto(interp.raw(), name.c_str());
  if (handle == nullptr) throw TclError("image \"" + name + "\" is not a photo", {});
  Tk_PhotoImageBlock block{};
  block.pixelPtr = const_cast<unsigned char*>(image.rgba.data());
  block.width = image.width;
  block.height = image.height;
  // Rows lie back to back with no padding: an image 16 pixels wide has a pitch of 64 bytes.
  block.pitch = image.width * 4;
  block.pixelSize = 4;
  block.offset[0] = 0;
  block.offset[1] = 1;
  block.offset[2] = 2;
  block.offset[3] = 3;
  if (Tk_PhotoPutBlock(interp.raw(), handle, &block, 0, 0, image.width, image.height, TK_PHOTO_COMPOSITE_SET) !=
      TCL_OK) {
    delete_image(interp, name);
    throw TclError(Tcl_GetStringResult(interp.raw()), {});
  }
  return name;
}

std::string create_photo_png(Interp& interp, std::string_view png) {
  const std::string name = interp.new_id("zelpan_img");
  // A byte array keeps NULs and high bytes as they are, which a text value would not.
  Obj data(Tcl_NewByteArrayObj(reinterpret_cast<const unsigned char*>(png.data()), static_cast<int>(png.size())));
  interp.call({"image", "create", "photo", name, "-format", "png", "-data", data});
  return name;
}

void delete_image(Interp& interp, const std::string& name) noexcept { interp.try_call({"image", "delete", name}); }

}  // namespace zelpan::tk
