/*
 * Holds two constant tables: the texts of each command id, and the module rows that tie a module's
 * command id to its dialog template, class name, label and menu path. Lookups scan a table
 * linearly and return a pointer into it, or null when no entry matches. Both vectors are const, so
 * these pointers and references stay valid and unchanged for the rest of the program once the
 * tables are built.
 */
#include "gui/resources/CommandTable.h"

#include "gui/resources/ResourceIds.h"

namespace {

// Each entry gives the id, the menu text, a longer description and a short label. In menu texts &
// marks the mnemonic letter, \t separates the shortcut shown at the right, and && shows a literal
// ampersand; "&Open...\tCtrl+O" reads Open... with O as mnemonic and Ctrl+O as shortcut. The four
// recent-file ids share one text. FindCommandText returns the first match, so a repeated id would
// hide any later entry.
const std::vector<CommandText> kCommands = {
    // File
    {ID_FILE_NEW, "&New", "Create a new document", "New"},
    {ID_FILE_OPEN, "&Open...\tCtrl+O", "Open an existing WAV file", "Open"},
    {ID_FILE_SAVE_AS, "&Save As...\tCtrl+S", "Save signal as...", "Save signal as..."},
    {ID_FILE_MRU_FILE1, "Recent File", "Open this document", "Open this document"},
    {ID_FILE_MRU_FILE2, "Recent File", "Open this document", "Open this document"},
    {ID_FILE_MRU_FILE3, "Recent File", "Open this document", "Open this document"},
    {ID_FILE_MRU_FILE4, "Recent File", "Open this document", "Open this document"},
    {ID_APP_EXIT, "E&xit", "Quit the application", "Exit"},
    {ID_CLOSE_DERIVED, "C&lose derived windows", "Close every window derived from the source signal",
     "Close derived windows"},
    {ID_WINDOW_CLOSE, "Close", "Close the window", "Close"},
    // Edit
    {ID_EDIT_COPY, "&Copy\tCtrl+C", "Copy to Clipboard", "Copy to Clipboard"},
    {ID_DUPLICATE_SELECTION, "&Duplicate Selection\tCtrl+D", "Open the selection as a new source signal",
     "Duplicate Selection"},
    // View: bars
    {ID_VIEW_TOOLBAR, "&Toolbar", "Show or hide the toolbars", "Toggle Toolbars"},
    {ID_VIEW_STATUS_BAR, "&Status Bar", "Show or hide the status bar", "Toggle Status Bar"},
    {ID_VIEW_TREE_BAR, "T&ree Bar", "Show or hide the Tree Bar", "Tree Bar"},
    {ID_VIEW_MODULES_BAR, "Mo&dules Bar", "Show or hide the Modules Bar", "Modules Bar"},
    {ID_VIEW_INFO_BAR, "Signal Info &Bar", "Show or hide the Signal Information Bar", "Signal Info Bar"},
    {ID_DEFAULT_ARRANGEMENT, "Default Bar &Arrangement", "Restore the start-up arrangement of the bars",
     "Default Bar Arrangement"},
    // View: signal display
    {ID_WAVEFORM_VIEW, "&Waveform View", "Show the signal as a waveform", "Waveform View"},
    {ID_SPECTRAL_VIEW, "Spectral &View", "Show the signal as a spectrogram", "Spectral View"},
    {ID_TOGGLE_VIEW, "Toggle Spectrogram/Waveform", "Switch between spectrogram and waveform",
     "Toggle Spectrogram/Waveform"},
    {ID_GRID, "&Grid", "Show or hide the axes and the grid", "Grid"},
    {ID_XAXIS_SECONDS, "&X-Axis: Seconds", "Time axis in seconds", "X-Axis: Seconds"},
    {ID_XAXIS_SAMPLES, "X-Axis: Sa&mples", "Time axis in samples", "X-Axis: Samples"},
    {ID_TOGGLE_XAXIS, "Toggle X-Axis Type", "Switch the time axis between seconds and samples", "Toggle X-Axis Type"},
    {ID_ZOOM_IN_H, "Zoom In &Horizontally\t+", "Zoom to the selection", "Zoom In Horizontally"},
    {ID_ZOOM_OUT_H, "Zoom O&ut Horizontally\t-", "Halve the plot width", "Zoom Out Horizontally"},
    {ID_ZOOM_FULL, "Zoom Out to &Full Signal", "Fit the whole signal to the window", "Zoom Out to Full Signal"},
    {ID_ZOOM_IN_V, "Zoom &In Vertically", "Magnify the amplitude", "Zoom In Vertically"},
    {ID_ZOOM_OUT_V, "Zoom &Out Vertically", "Reduce the amplitude", "Zoom Out Vertically"},
    {ID_ZOOM_MAX_AMPLITUDE, "&Zoom to Max Amplitude", "Scale the amplitude to the signal's peak",
     "Zoom to Max Amplitude"},
    // Signal
    {ID_PLAY_ALL, "&Play All Signal", "Play all signal", "Play all signal"},
    {ID_PLAY_RANGE, "Play &Range", "Play the selected range", "Play Range"},
    {ID_VOLUME_X1, "X 1", "Play at the recorded volume", "X 1"},
    {ID_VOLUME_X5, "X 5", "Play five times louder", "X 5"},
    {ID_VOLUME_X10, "X 10", "Play ten times louder", "X 10"},
    {ID_VOLUME_NORMALIZE, "Normalize", "Play normalised to the peak", "Normalize"},
    {ID_SET_AS_SOURCE, "&Set as Source Signal", "Open this signal as a new source signal", "Set as Source Signal"},
    {ID_SIGNAL_INFORMATION, "Signal I&nformation", "Show the format and information string of the signal",
     "Signal Information"},
    {ID_FIND_PARENT, "&Find Parent window", "Bring up the window this signal was derived from", "Find Parent window"},
    {ID_SEGMENT_MODE, "Se&gment Mode", "Choose the segment that the graph windows show with the mouse",
     "Segment Mode"},
    {ID_LOCK_SEGMENT, "Lock Segment", "Keep the segment shown in the graph windows", "Lock Segment"},
    {ID_TIME_SEGMENT_SELECTION, "Time Segment Selection", "Follow the time segment under the mouse",
     "Time Segment Selection"},
    {ID_FREQ_SEGMENT_SELECTION, "Frequency Segments selection", "Follow the frequency segment under the mouse",
     "Frequency Segments selection"},
    {ID_TIME_FREQ_SEGMENT_SELECTION, "Time && Freq Segments Selection",
     "Follow the time and frequency segments under the mouse", "Time && Freq Segments Selection"},
    {ID_NORMALIZE_EACH_SEGMENT, "Normalize each segment", "Scale each segment by its own maximum",
     "Normalize each segment"},
    {ID_GLOBAL_NORMALIZATION, "Global normalization", "Scale all segments by one maximum", "Global normalization"},
    // Settings
    {ID_DEFAULT_DIRECTORIES, "&Default Directories...", "Set the default folders for samples, noise and output",
     "Default Directories"},
    {ID_SPECTROGRAM_PARAMS, "S&pectral View Params...", "Spectrogram window, size, overlap and colours", "Spectral View Params"},
    {ID_SYNCHRONIZE_WINDOWS, "&Synchronize Windows", "Pass selection, zoom and view kind on to derived windows",
     "Synchronize Windows"},
    {ID_SYNC_OFFSET, "&Windows Synchronization Offset", "Set the synchronisation offset of this window",
     "Windows Synchronization Offset"},
    {ID_AUTO_ADJUST, "&Auto-Adjust Signal to Module",
     "Auto-Adjust input signal channel number, rate or bpc to fit the module", "Auto-Adjust Signal to Module"},
    {ID_DONT_SHOW_INTERMEDIATE, "Don't Show &Intermediate Windows",
     "Open only the main result of a module, without graph windows", "Don't Show Intermediate Windows"},
    {ID_RESET_MODULE, "&Reset Module Parameters", "Reset the parameters of the module shown on top",
     "Reset Module Parameters"},
    // Window
    {ID_WINDOW_CASCADE, "&Cascade", "Arrange windows so they overlap", "Cascade Windows"},
    {ID_WINDOW_TILE_HORZ, "&Tile", "Arrange windows as non-overlapping tiles", "Tile Windows"},
    {ID_WINDOW_ARRANGE, "&Arrange Icons", "Arrange icons at the bottom of the window", "Arrange Icons"},
    {ID_NEXT_PANE, "Next Window", "Switch to the next window", "Next Window"},
    {ID_PREV_PANE, "Previous Window", "Switch back to the previous window", "Previous Window"},
    // Help
    {ID_HELP_FINDER, "&Help Topics", "List Help topics", "Help Topics"},
    {ID_HELP, "Help", "Display help for current task or command", "Help"},
    {ID_CONTEXT_HELP, "What's This?", "Display help for clicked on buttons, menus and windows", "Help"},
    {ID_DEFAULT_HELP, "Help", "Display default help", "Help"},
    {ID_APP_ABOUT, "&About Wavelore...", "Display program information, version number and copyright", "About"},
    // Modules
    {ID_MODULE_TEMPLATE, "Template", "Open the Template module", "Template module"},
    {ID_MODULE_PCM, "&PCM", "Open the Pulse Code Modulation module", "Pulse Code Modulation module"},
    {ID_MODULE_COMPANDING, "&Companding", "Open the Companding module", "Companding module"},
    {ID_MODULE_SCRAMBLING, "&Time && Frequency Scrambling", "Open the Speech Scrambling module",
     "Speech Scrambling module"},
    {ID_MODULE_ADPCM, "&ADPCM", "Open the Adaptive Pulse Code Modulation module",
     "Adaptive Pulse Code Modulation module"},
    {ID_MODULE_NOISE, "&Noise and Interference Addition", "Open the Noise and Interference Addition module",
     "Noise and Interference Addition module"},
    {ID_MODULE_MIXMAX, "&Mix-Max", "Open the Mix-Max Denoising module", "Mix-Max Denoising module"},
    {ID_MODULE_WATERMARK, "&Digital Watermarking", "Open the Digital Watermarking module",
     "Digital Watermarking module"},
    {ID_MODULE_QUALITY, "&Quality Evaluation", "Open the Quality Evaluation module", "Quality Evaluation module"},
    {ID_MODULE_PLC, "&Packet Loss Concealment", "Open the Packet Loss Concealment module",
     "Packet Loss Concealment module"},
    {ID_MODULE_MP3, "Mp3", "Open the Mp3 module", "Mp3 module"},
    {ID_MODULE_SPEECH_FEATURES, "&Speech Features", "Open the Speech Features module", "Speech Features module"},
    {ID_MODULE_WSOLA, "&WSOLA", "Open the WSOLA Time-Scale Modification module ",
     "WSOLA Time-Scale Modification module"},
    {ID_MODULE_RESAMPLING, "&Resampling", "Open the Resampling module", "Resampling module"},
    {ID_MODULE_LPC, "&LPC", "Open the LPC10 module ", " LPC10 module"},
    {ID_MODULE_NPP, "MELPe-&NPP", "Open the MELPe-NPP module", "MELPe-NPP module"},
    {ID_MODULE_GAIN, "&Amplitude Adjustment", "Open the Amplitude Adjustment module", "Amplitude  Adjustment module"},
    {ID_MODULE_PHONE_LINE, "&Phone Line Simulator", "Open the PLE Module", "Phone Line Simulator Module"},
    {ID_MODULE_MELP, "&MELP", "Open the Melp module", "Melp module"},
    {ID_MODULE_OMLSA, "OM-LSA", "Open the OM-LSA module", "OM-LSA module"},
    {ID_MODULE_PSE, "Power Spectrum Est.", "Open the PSE module", "Power Spectrum Est. module"},
    {ID_MODULE_WAVE_GENERATOR, "Wave Generator", "Open the WaveGen module", "WaveGen module"},
    {ID_MODULE_AAC, "AAC", "Open the AAC module", "AAC module"},
    {ID_MODULE_SVP56, "SVP56", "Open the SVP56 module", "SVP56 module"},
    {ID_MODULE_KALMAN, "Kalman Estimate-Maximize ", "Open the Kem module", "Kem module"},
};

// Each row gives the command id, the dialog template id, the dialog class name, a short label and
// a menu path whose levels are separated by /, such as "Algorithms/Speech En&hancement". Several
// rows repeat the same path text exactly. The label can differ from the menu text in kCommands;
// Kalman, for example, is "Kalman Filtering" here. FindModuleRow returns the first match, so a
// command id should appear once.
const std::vector<ModuleRow> kModules = {
    {ID_MODULE_TEMPLATE, IDD_TEMPLATE, "CTpltDlg", "Template", ""},
    {ID_MODULE_PCM, IDD_PCM, "CPcmDlg", "PCM", "Algorithms/Signal &Compression"},
    {ID_MODULE_COMPANDING, IDD_COMPANDING, "CCmpndDlg", "Companding", "Algorithms/Speech C&ompression"},
    {ID_MODULE_SCRAMBLING, IDD_SCRAMBLING, "CScrDlg", "Scrambling", "Algorithms/Speech A&pplications"},
    {ID_MODULE_ADPCM, IDD_ADPCM, "CAdpcmDlg", "ADPCM", "Algorithms/Speech C&ompression"},
    {ID_MODULE_NOISE, IDD_NOISE, "CNoiseDlg", "Noise & Inter. Addition", "Tools"},
    {ID_MODULE_MIXMAX, IDD_MIXMAX, "CMixmaxDlg", "MixMax", "Algorithms/Speech En&hancement"},
    {ID_MODULE_WATERMARK, IDD_WATERMARK, "CDwmDlg", "Digital Watermarking", "Algorithms/Audio App&lications"},
    {ID_MODULE_QUALITY, IDD_QUALITY, "CQevalDlg", "Quality Evaluation", "Tools"},
    {ID_MODULE_PLC, IDD_PLC, "CPlcDlg", "Packet Loss Conceal.", "Algorithms/Speech A&pplications"},
    {ID_MODULE_MP3, IDD_MP3, "CMp3Dlg", "Mp3", ""},
    {ID_MODULE_SPEECH_FEATURES, IDD_SPEECH_FEATURES, "CSpftrDlg", "Speech Features", "Algorithms"},
    {ID_MODULE_WSOLA, IDD_WSOLA, "CWsolaDlg", "WSOLA", "Algorithms/Speech A&pplications"},
    {ID_MODULE_RESAMPLING, IDD_RESAMPLING, "CMultiDlg", "Resampling", "Algorithms/S&ignal Applications"},
    {ID_MODULE_LPC, IDD_LPC, "CLpc10Dlg", "LPC", "Algorithms"},
    {ID_MODULE_NPP, IDD_NPP, "CNppDlg", "MELPe-NPP", "Algorithms/Speech En&hancement"},
    {ID_MODULE_GAIN, IDD_GAIN, "CGainDlg", "Amplitude Adjustment", "Tools"},
    {ID_MODULE_PHONE_LINE, IDD_PHONE_LINE, "CPleDlg", "Phone Line Simulator", "Algorithms/S&ignal Applications"},
    {ID_MODULE_MELP, IDD_MELP, "CMelpDlg", "MELP", "Algorithms/Speech C&ompression"},
    {ID_MODULE_OMLSA, IDD_OMLSA, "COmlsaDlg", "OM-LSA", "Algorithms/Speech En&hancement"},
    {ID_MODULE_PSE, IDD_PSE, "CPseDlg", "Power Spectrum Est.", "Algorithms"},
    {ID_MODULE_WAVE_GENERATOR, IDD_WAVE_GENERATOR, "CWaveGenDlg", "Wave Generator", "Tools"},
    {ID_MODULE_AAC, IDD_AAC, "CAACDlg", "AAC", "Algorithms/Audio Compression"},
    {ID_MODULE_SVP56, IDD_SVP56, "CSVP56Dlg", "SVP56", ""},
    {ID_MODULE_KALMAN, IDD_KALMAN, "CKemDlg", "Kalman Filtering", "Algorithms/Speech En&hancement"},
};

}  // namespace

// Returns the whole command table by reference, in declaration order.
const std::vector<CommandText>& AllCommandTexts() { return kCommands; }

// Linear scan that compares each entry's id and returns the first match. An id absent from the
// table yields null, which callers must check before use.
const CommandText* FindCommandText(int id) {
    for (const auto& c : kCommands)
        if (c.id == id) return &c;
    return nullptr;
}

// Returns the module table by reference, in declaration order.
const std::vector<ModuleRow>& ModuleRows() { return kModules; }

// Matches on the command id, not the template id, with the first match winning. An unknown id
// yields null; for example, an id that is in kCommands but has no module row.
const ModuleRow* FindModuleRow(int commandId) {
    for (const auto& m : kModules)
        if (m.commandId == commandId) return &m;
    return nullptr;
}
