// The checklist editor: the instrument's menu tree with the menu and page
// names, the text of the selected page, and the buttons that load, save, get
// and send the checklists. Names and texts show what the instrument will; a
// page line the instrument would split is pointed out while it is typed.
#pragma once

#include <QDialog>
#include <array>
#include <functional>

#include "config/ChecklistImage.h"
#include "gui/InstrumentDialog.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace orvane {

class Program;
struct ChecklistTables;

class frmConfigLists : public InstrumentDialog {
  Q_OBJECT

 public:
  // Get and Send run on the link thread through runOnLink; the window is
  // disabled meanwhile and cannot be closed. The window works on tables,
  // which outlive it; tables from a read-only instrument are shown without
  // letting them be changed or sent.
  frmConfigLists(Program& program, ChecklistTables& tables, LinkRunner runOnLink, QWidget* parent);

  // Lays out the tree for the tables' format and shows the tables.
  void RefreshChecklistForm();

 protected:
  void SetInputsEnabled(bool enabled) override;
  // Changes not yet sent, saved to a file or replaced are not closed on
  // without asking.
  bool MayClose() override;
  // Closing saves the tables as the last used checklists.
  void Closing() override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool MenuFormat() const;
  void SelectMenu(int menu);
  void SelectPage(int page);
  void StoreMenuName(int menu);
  void StorePageName(int page);
  void StorePageText();
  void ShowEnterText();
  void ShowPageWarning();
  void ShowReadOnly();
  // The tables as they are now are what the instrument or a file holds.
  void MarkUnchanged();
  // Takes what is being typed into the tables before a button acts on them.
  void StoreEdits();
  // Runs a button's instrument work on the link thread; work's result says
  // whether the tables are then what the instrument holds.
  void OnLink(bool reading, std::function<bool()> work);

  ChecklistTables& tables_;
  int selectedMenu_ = 0;
  int selectedPage_ = 0;
  int checklistEntry_ = 3;  // position of the checklist entry in the main menu
  std::array<QLabel*, 8> lblTopMenu_{};
  QLabel *lblMainMenu_, *lblMenus_, *lblPagesTitle_, *lblTopName_, *lblPages_, *lblEnterTitle_, *lblEnterText_;
  std::array<QLineEdit*, 5> txtMenuName_{};
  std::array<QLineEdit*, 5> txtListName_{};
  QPlainTextEdit* txtPageData_;
  QLabel* lblPageWarning_;
  QPushButton *cmdLoad_, *cmdSave_, *cmdGet_, *cmdUpload_, *cmdCancel_;
  ChecklistTables unchanged_;
};

}  // namespace orvane
