#include "tk/item_bindings.h"

#include <stdexcept>
#include <string>

#include "tk/binding_script.h"

namespace zelpan::tk {

void bind_canvas_item(const Widget& canvas, std::string_view tag_or_id, std::string_view sequence, Handler handler,
                      std::initializer_list<std::string_view> percent_codes, bool add) {
  detail::bind_handler(canvas.interp(), std::move(handler), percent_codes, add, canvas.path(),
                       [&](const std::string& script) { canvas.call("bind", {tag_or_id, sequence, script}); });
}

void bind_tree_tag(const Widget& tree, std::string_view tag, std::string_view sequence, Handler handler,
                   std::initializer_list<std::string_view> percent_codes, bool add) {
  // The script goes to Tk without "+": the treeview would keep the "+" as part of the script.
  detail::bind_handler(tree.interp(), std::move(handler), percent_codes, false, tree.path(),
                       [&](const std::string& script) {
                         std::string joined = script;
                         if (add) {
                           const std::string earlier = tree.call("tag", {"bind", tag, sequence}).str();
                           // Only a script of our own form may be carried over: anything else could be data.
                           if (!earlier.empty() && !detail::is_binding_script(earlier)) {
                             throw std::logic_error("bind_tree_tag: the earlier binding was not made by the bridge");
                           }
                           // Tk's own join of added bindings: one per line, so that a break ends the rest.
                           if (!earlier.empty()) joined = earlier + "\n" + script;
                         }
                         tree.call("tag", {"bind", tag, sequence, joined});
                         // A sequence Tk cannot parse leaves the error message as the treeview's result
                         // but reports success; asking for the binding back fails for such a sequence.
                         if (tree.call("tag", {"bind", tag, sequence}).str() != joined) {
                           throw TclError("the treeview did not take the binding of \"" + std::string(sequence) + "\"",
                                          {});
                         }
                       });
}

void bind_text_tag(const Widget& text, std::string_view tag, std::string_view sequence, Handler handler,
                   std::initializer_list<std::string_view> percent_codes, bool add) {
  detail::bind_handler(text.interp(), std::move(handler), percent_codes, add, text.path(),
                       [&](const std::string& script) { text.call("tag", {"bind", tag, sequence, script}); });
}

void set_heading_command(const Widget& tree, std::string_view column, std::function<void()> fn) {
  detail::bind_handler(
      tree.interp(),
      [fn = std::move(fn)](CallArgs&) {
        fn();
        return Flow::kContinue;
      },
      {}, false, tree.path(), [&](const std::string& script) { tree.call("heading", {column, "-command", script}); });
}

}  // namespace zelpan::tk
