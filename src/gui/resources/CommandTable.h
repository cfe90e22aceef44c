// Texts of Wavelore's commands: menu text, status-bar prompt and tooltip (the
// string table), and the rows of the module registry.
#pragma once

#include <vector>

struct CommandText {
    int id;
    const char* menuText;  // with '&' mnemonics and "\t" accelerator text; may be empty
    const char* prompt;    // status-bar prompt
    const char* tooltip;
};

// The text of a command, or null for an unknown id.
const CommandText* FindCommandText(int id);
const std::vector<CommandText>& AllCommandTexts();

// One row of the module registry: the module's command, its dialog template
// and class, the title its dialog shows, and where the document menu offers it.
struct ModuleRow {
    int commandId;
    int templateId;
    const char* className;
    const char* title;
    const char* menuPath;  // "Tools", "Algorithms", "Algorithms/Signal &Compression", ... ; empty: no menu
};

// The 25 rows, in command-id order.
const std::vector<ModuleRow>& ModuleRows();
const ModuleRow* FindModuleRow(int commandId);
