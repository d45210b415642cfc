#include "gui/LinkRunner.h"

#include <memory>

#include "config/ConfigEditors.h"
#include "operations/Actions.h"

namespace orvane {

void RunEditorWork(Program& program, const LinkRunner& runOnLink, std::function<EditorResult()> work,
                   std::function<void(EditorResult)> ended) {
  // Set on the link thread; read on the window's thread once the work has
  // ended, the hand-over between them ordering the two.
  auto result = std::make_shared<EditorResult>(EditorResult::Failed);
  runOnLink(
      [&program, work = std::move(work), result] {
        RunInstrumentAction(program, [&] {
          *result = work();
          return *result == EditorResult::Succeeded;
        });
      },
      [ended = std::move(ended), result] { ended(*result); });
}

}  // namespace orvane
