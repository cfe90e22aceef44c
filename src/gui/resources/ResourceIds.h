// Numeric identifiers of Wavelore's commands, menus, toolbars, dialogs,
// controls, icons, bars and timers. A widget made for one of these ids carries
// the id in decimal as its Qt object name (the Apply button is "1003"), so
// tests and code find it with findChild<...>("1003").
#pragma once

// ---------------------------------------------------------------- resources
constexpr int IDR_MAINFRAME = 128;         // main frame, menu without documents, main toolbar, accelerators
constexpr int IDR_WAVTYPE = 129;           // document template: menu with a signal window open
constexpr int IDR_VIEW_POPUP = 133;        // signal view's pop-up menu
constexpr int IDR_MODULES_TOOLBAR = 176;   // modules toolbar
constexpr int IDR_VOLUME_MENU = 183;       // drop-down of the play buttons
constexpr int IDR_GRAPH_POPUP = 196;       // graph window's pop-up menu
constexpr int IDR_MP3_TOOLBAR = 205;       // exists, never loaded
constexpr int IDR_TOOLS_TOOLBAR = 262;     // tools toolbar

// Toolbar ids (the resources they are loaded from).
constexpr int IDT_MAIN = IDR_MAINFRAME;
constexpr int IDT_MODULES = IDR_MODULES_TOOLBAR;
constexpr int IDT_TOOLS = IDR_TOOLS_TOOLBAR;

// ---------------------------------------------------------------- icons (Tree Bar image list, frames)
constexpr int IDI_ROOT = 128;              // "Wavelore workspace"
constexpr int IDI_SIGNAL = 129;            // signal window
constexpr int IDI_GRAPH = 194;             // graph window
constexpr int IDI_EXTRA_SPECTROGRAM = 212; // further spectrogram window
constexpr int IDI_HIDDEN_OVERLAY = 250;    // overlay of a hidden graph window
constexpr int IDI_TRACKS_ONLY = 253;       // tracks-only window

// ---------------------------------------------------------------- docking bars
constexpr int ID_TREE_BAR = 59425;
constexpr int ID_MODULES_BAR = 59426;
constexpr int ID_INFO_BAR = 59427;

// ---------------------------------------------------------------- timers
constexpr int ID_TIMER_HOVER = 1025;       // value tips of signal, graph and input windows (1000 ms)
constexpr int ID_TIMER_CREDITS = 1026;     // About box credits (20 ms)
constexpr int ID_TIMER_TREE_SCROLL = 1027; // Tree Bar auto-scroll while dragging (75 ms)

// ---------------------------------------------------------------- framework commands
constexpr int ID_FILE_NEW = 57600;
constexpr int ID_FILE_OPEN = 57601;        // "&Open...\tCtrl+O"
constexpr int ID_FILE_CLOSE = 57602;
constexpr int ID_FILE_SAVE_AS = 57604;     // "&Save As...\tCtrl+S"
constexpr int ID_FILE_MRU_FILE1 = 57616;   // recent files 1..4
constexpr int ID_FILE_MRU_FILE2 = 57617;
constexpr int ID_FILE_MRU_FILE3 = 57618;
constexpr int ID_FILE_MRU_FILE4 = 57619;
constexpr int ID_EDIT_COPY = 57634;        // "&Copy\tCtrl+C"
constexpr int ID_WINDOW_NEW = 57648;
constexpr int ID_WINDOW_ARRANGE = 57649;
constexpr int ID_WINDOW_CASCADE = 57650;
constexpr int ID_WINDOW_TILE_HORZ = 57651;
constexpr int ID_APP_ABOUT = 57664;        // "&About Wavelore..."
constexpr int ID_APP_EXIT = 57665;         // "E&xit"
constexpr int ID_HELP_FINDER = 57667;      // "&Help Topics"
constexpr int ID_CONTEXT_HELP = 57669;     // Shift+F1, last button of the main toolbar
constexpr int ID_HELP = 57670;             // F1
constexpr int ID_DEFAULT_HELP = 57671;
constexpr int ID_NEXT_PANE = 57680;        // F6
constexpr int ID_PREV_PANE = 57681;        // Shift+F6
constexpr int ID_VIEW_TOOLBAR = 59392;     // "&Toolbar"
constexpr int ID_VIEW_STATUS_BAR = 59393;

// ---------------------------------------------------------------- application and frame commands
constexpr int ID_DEFAULT_DIRECTORIES = 32787;      // "&Default Directories..."
constexpr int ID_SYNCHRONIZE_WINDOWS = 32915;      // "&Synchronize Windows"
constexpr int ID_SYNC_OFFSET = 32916;              // "&Windows Synchronization Offset"
constexpr int ID_AUTO_ADJUST = 32920;              // "&Auto-Adjust Signal to Module"
constexpr int ID_DONT_SHOW_INTERMEDIATE = 32921;   // "Don't Show &Intermediate Windows"
constexpr int ID_RESET_MODULE = 32919;             // "&Reset Module Parameters" / "&Reset window to defaults"
constexpr int ID_VIEW_TREE_BAR = 32900;            // "T&ree Bar"
constexpr int ID_VIEW_MODULES_BAR = 32901;         // "Mo&dules Bar"
constexpr int ID_VIEW_INFO_BAR = 32902;            // "Signal Info &Bar"
constexpr int ID_DEFAULT_ARRANGEMENT = 32909;      // "Default &Arrangement" / "Default Bar &Arrangement"

// ---------------------------------------------------------------- document and frame commands
constexpr int ID_CLOSE_DERIVED = 32836;            // "C&lose derived windows"
constexpr int ID_WINDOW_CLOSE = 32895;             // "Close" (signal, graph and input windows)

// ---------------------------------------------------------------- signal view commands
constexpr int ID_PLAY_ALL = 32776;                 // "&Play All Signal"
constexpr int ID_PLAY_RANGE = 32778;               // "Play &Range"
constexpr int ID_VOLUME_X1 = 32848;                // "X 1"
constexpr int ID_VOLUME_X5 = 32847;                // "X 5"
constexpr int ID_VOLUME_X10 = 32849;               // "X 10"
constexpr int ID_VOLUME_NORMALIZE = 32850;         // "Normalize"
constexpr int ID_SET_AS_SOURCE = 32789;            // "&Set as Source Signal"
constexpr int ID_DUPLICATE_SELECTION = 32912;      // "&Duplicate Selection\tCtrl+D"
constexpr int ID_SIGNAL_INFORMATION = 32785;       // "Signal I&nformation"
constexpr int ID_FIND_PARENT = 32843;              // "&Find Parent window"
constexpr int ID_SEGMENT_MODE = 32858;             // "Se&gment Mode"
constexpr int ID_LOCK_SEGMENT = 32880;             // "Lock Segment"
constexpr int ID_TIME_SEGMENT_SELECTION = 32881;   // "Time Segment Selection"
constexpr int ID_FREQ_SEGMENT_SELECTION = 32882;   // "Frequency Segments selection"
constexpr int ID_TIME_FREQ_SEGMENT_SELECTION = 32883; // "Time && Freq Segments Selection"
constexpr int ID_WAVEFORM_VIEW = 32800;            // "&Waveform View"
constexpr int ID_SPECTRAL_VIEW = 32801;            // "Spectral &View"
constexpr int ID_TOGGLE_VIEW = 32803;              // "Toggle Spectrogram/Waveform"
constexpr int ID_SPECTROGRAM_PARAMS = 32804;       // "S&pectral View Params..."
constexpr int ID_GRID = 32791;                     // "&Grid"
constexpr int ID_XAXIS_SECONDS = 32815;            // "&X-Axis: Seconds"
constexpr int ID_XAXIS_SAMPLES = 32816;            // "X-Axis: Sa&mples"
constexpr int ID_TOGGLE_XAXIS = 32817;             // "Toggle X-Axis Type"
constexpr int ID_ZOOM_IN_H = 32771;                // "Zoom In &Horizontally" ("+")
constexpr int ID_ZOOM_OUT_H = 32772;               // "Zoom O&ut Horizontally" ("-")
constexpr int ID_ZOOM_FULL = 32839;                // "Zoom Out to &Full Signal"
constexpr int ID_ZOOM_IN_V = 32822;                // "Zoom &In Vertically"
constexpr int ID_ZOOM_OUT_V = 32823;               // "Zoom &Out Vertically"
constexpr int ID_ZOOM_MAX_AMPLITUDE = 32788;       // "&Zoom to Max Amplitude"

// ---------------------------------------------------------------- graph window commands
constexpr int ID_NORMALIZE_EACH_SEGMENT = 32888;   // "Normalize each segment"
constexpr int ID_GLOBAL_NORMALIZATION = 32889;     // "Global normalization"

// ---------------------------------------------------------------- module commands (one per registry row)
constexpr int ID_MODULE_TEMPLATE = 32779;          // CTpltDlg, template 130 (button removed at start-up)
constexpr int ID_MODULE_PCM = 32792;               // CPcmDlg, 145
constexpr int ID_MODULE_COMPANDING = 32794;        // CCmpndDlg, 147
constexpr int ID_MODULE_SCRAMBLING = 32805;        // CScrDlg, 154
constexpr int ID_MODULE_ADPCM = 32810;             // CAdpcmDlg, 163
constexpr int ID_MODULE_NOISE = 32841;             // CNoiseDlg, 177
constexpr int ID_MODULE_MIXMAX = 32851;            // CMixmaxDlg, 184
constexpr int ID_MODULE_WATERMARK = 32855;         // CDwmDlg, 188
constexpr int ID_MODULE_QUALITY = 32875;           // CQevalDlg, 198
constexpr int ID_MODULE_PLC = 32879;               // CPlcDlg, 204
constexpr int ID_MODULE_MP3 = 32884;               // CMp3Dlg, 194 (always disabled)
constexpr int ID_MODULE_SPEECH_FEATURES = 32886;   // CSpftrDlg, 209
constexpr int ID_MODULE_WSOLA = 32887;             // CWsolaDlg, 211
constexpr int ID_MODULE_RESAMPLING = 32890;        // CMultiDlg, 213
constexpr int ID_MODULE_LPC = 32894;               // CLpc10Dlg, 216
constexpr int ID_MODULE_NPP = 32903;               // CNppDlg, 245
constexpr int ID_MODULE_GAIN = 32904;              // CGainDlg, 239
constexpr int ID_MODULE_PHONE_LINE = 32913;        // CPleDlg, 241
constexpr int ID_MODULE_MELP = 32917;              // CMelpDlg, 251
constexpr int ID_MODULE_OMLSA = 32918;             // COmlsaDlg, 247
constexpr int ID_MODULE_PSE = 32923;               // CPseDlg, 253
constexpr int ID_MODULE_WAVE_GENERATOR = 32924;    // CWaveGenDlg, 255
constexpr int ID_MODULE_AAC = 32925;               // CAACDlg, 267
constexpr int ID_MODULE_SVP56 = 32928;             // CSVP56Dlg, 260 (button removed at start-up)
constexpr int ID_MODULE_KALMAN = 32931;            // CKemDlg, 268

// Module dialog templates.
constexpr int IDD_TEMPLATE = 130;
constexpr int IDD_PCM = 145;
constexpr int IDD_COMPANDING = 147;
constexpr int IDD_SCRAMBLING = 154;
constexpr int IDD_ADPCM = 163;
constexpr int IDD_NOISE = 177;
constexpr int IDD_MIXMAX = 184;
constexpr int IDD_WATERMARK = 188;
constexpr int IDD_MP3 = 194;
constexpr int IDD_QUALITY = 198;
constexpr int IDD_PLC = 204;
constexpr int IDD_SPEECH_FEATURES = 209;
constexpr int IDD_WSOLA = 211;
constexpr int IDD_RESAMPLING = 213;
constexpr int IDD_LPC = 216;
constexpr int IDD_GAIN = 239;
constexpr int IDD_PHONE_LINE = 241;
constexpr int IDD_NPP = 245;
constexpr int IDD_OMLSA = 247;
constexpr int IDD_MELP = 251;
constexpr int IDD_PSE = 253;
constexpr int IDD_WAVE_GENERATOR = 255;
constexpr int IDD_SVP56 = 260;
constexpr int IDD_AAC = 267;
constexpr int IDD_KALMAN = 268;

// ---------------------------------------------------------------- dialogs of the workbench
constexpr int IDD_ABOUTBOX = 100;          // "About Wavelore"
constexpr int IDD_SIGNAL_INFO = 135;       // "Signal Information" (SampleInfo)
constexpr int IDD_DIRECTORIES = 144;       // "Set Working Directories"

// Module dialog framework controls.
constexpr int IDC_APPLY = 1003;            // "Apply"
constexpr int IDC_REPORT = 1004;           // report box

// About box.
constexpr int IDC_ABOUT_MODULES = 1116;    // "Modules": opens the help folder
constexpr int IDC_ABOUT_GENERAL = 1117;    // "General": Wavelore_About.pdf
constexpr int IDC_ABOUT_TERMS = 1118;      // "Terms Of Use": Wavelore_TermsOfUse.pdf
constexpr int IDC_ABOUT_WEBSITE = 1119;    // the project's web page
constexpr int IDC_ABOUT_CREDITS = 1120;    // credits on/off (push-like check box)
constexpr int IDC_ABOUT_PICTURE = 1121;    // picture and credits area
constexpr int IDC_ABOUT_WEB_LINK = 1138;   // hyperlink: web address
constexpr int IDC_ABOUT_MAIL_LINK = 1139;  // hyperlink: mail address

// Default Directories.
constexpr int IDC_DIR_SAMPLES = 1023;
constexpr int IDC_DIR_SAMPLES_BROWSE = 1024;
constexpr int IDC_DIR_NOISE = 1025;
constexpr int IDC_DIR_NOISE_BROWSE = 1131;
constexpr int IDC_DIR_OUTPUT = 1027;
constexpr int IDC_DIR_OUTPUT_BROWSE = 1028;

// Signal Information (SampleInfo).
constexpr int IDC_INFO_NAME = 1012;
constexpr int IDC_INFO_SAMPLES = 1013;     // "Num of Samples"
constexpr int IDC_INFO_CHANNELS = 1014;    // "Num of Channels"
constexpr int IDC_INFO_BITS = 1015;        // "Bits per Channel"
constexpr int IDC_INFO_BLOCK_ALIGN = 1016; // "Bytes per Sample"
constexpr int IDC_INFO_RATE = 1017;        // "Sample Rate [Hz]"
constexpr int IDC_INFO_BYTES = 1018;       // "Data Length [bytes]"
constexpr int IDC_INFO_SECONDS = 1019;     // "Data Length [sec]"
constexpr int IDC_INFO_STRING = 1020;      // information string
constexpr int IDC_INFO_PEAK = 1021;        // "Max value (from center)"
constexpr int IDC_INFO_CLEAR = 1236;       // "Clear Info String"

// Windows Synchronization Offset (COffsetSelect).
constexpr int IDD_SYNC_OFFSET = 246;       // "Windows Synchronization Offset"
constexpr int IDC_OFFSET_SLIDER = 1274;    // offset slider, -1000 .. 1000
constexpr int IDC_OFFSET_EDIT = 1275;      // offset in samples
constexpr int IDC_OFFSET_DETECT = 1278;    // "Auto-detect Using Cross-Correlation"

// Standard dialog buttons.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
