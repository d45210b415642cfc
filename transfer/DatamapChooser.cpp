/*
 * Flattens every section of the connected chips into a choice list, lets the UI edit the list and
 * the overwrite flag, then writes each choice back into its section and logs it.
 */
#include "transfer/DatamapChooser.h"

#include "shell/Program.h"

namespace orvane {

void ChooseDatamapEntries(Program& program, bool& overwrite) {
  LinkState& link = program.link;
  const int chips = std::clamp(link.chipCount, 0, kMaxChips);
  QVector<DatamapEntryChoice> entries;
  for (int c = 0; c < chips; ++c)
    for (const SectionRecord& s : link.chips[c].sections) entries.append({s.name, c, s.chosen});
  program.ui.ChooseDatamapEntries(entries, overwrite);
  qsizetype i = 0;
  for (int c = 0; c < chips; ++c) {
    for (SectionRecord& s : link.chips[c].sections) {
      // Choices are matched by position, so this walk must keep the order the list was built in;
      // entries missing from a shortened list leave their sections unchosen.
      s.chosen = i < entries.size() && entries[i].chosen;
      ++i;
      program.Log(QStringLiteral("Chip #%1, Datamap section \"%2\" (section id #%3, Backup = %4")
                      .arg(c)
                      .arg(s.name)
                      .arg(s.sectionType)
                      .arg(s.chosen ? QStringLiteral("True") : QStringLiteral("False")));
    }
  }
}

}  // namespace orvane
