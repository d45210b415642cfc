// How a window hands instrument work to the link thread: work runs there,
// done afterwards on the window's thread (not at all when the program ends
// first). The window never waits for the link.
#pragma once

#include <functional>

namespace orvane {

class Program;
enum class EditorResult;

using LinkRunner = std::function<void(std::function<void()> work, std::function<void()> done)>;

// A settings editor's "Get" or "Send": work runs on the link thread as one
// instrument action, then ended gets its result on the window's thread.
void RunEditorWork(Program& program, const LinkRunner& runOnLink, std::function<EditorResult()> work,
                   std::function<void(EditorResult)> ended);

}  // namespace orvane
