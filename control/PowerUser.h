// Power-user mode: the hidden gesture that switches it, the controls it shows,
// and the small support tools ("Just Die", the CRC tool).
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace orvane {

class Program;
struct Settings;

// Which of the main window's expert controls are shown.
struct PowerUserControls {
  bool justDie = false;
  bool hold = false;
  bool crc = false;
  bool datamap = false;
  bool parseDatalog = false;
  bool baudRate = false;
};
PowerUserControls PowerUserControlsFor(const Settings& settings);
void SetPowerUserControls(Program& program);

// The gesture is a fixed sequence of double clicks on the two title labels;
// a double click out of sequence starts it over.
enum class TitleLabel { Label1, Label2 };
void TitleDoubleClicked(Program& program, TitleLabel label);

// What the hex input window keeps of a typed text: upper-cased hex digits.
QByteArray FilterHexInput(const QString& text);

QString PortentText(uint32_t n);

// The CRC tool: asks for hex, answers with its CRC-16 in a message box.
void RunCrcTool(Program& program);
QString CrcToolText(const QByteArray& hex);

// The datamap parse tool: decodes pasted datamap hex as chip 0's and opens
// the table in "datamap_parsed.txt". RunDatamapParseTool asks for the hex.
void RunDatamapParseTool(Program& program);
QString ParseDatamapToFile(Program& program, const QByteArray& hex);

// The "Parse Datalog" tool: asks for a data log section's hex, the CSV file
// and the log's format version (from version 4 on its first block and header
// blocks too), and writes the CSV file.
void RunParseDatalogTool(Program& program);

// Ends the process at once: no closing steps, no settings written. Refused
// (and returns) while a job writes blocks to an instrument, as the progress
// window's Cancel is: the instrument would be left half-written.
void JustDie(Program& program);

}  // namespace orvane
