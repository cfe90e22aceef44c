// The one list of built modules: a module adds its dialog's header and a
// line that makes its dialog, by the command id of the module.
#include "gui/framework/ModuleRegistry.h"

#include "gui/modules/analysis/features/CSpftrDlg.h"
#include "gui/modules/analysis/lpc/CLpc10Dlg.h"
#include "gui/modules/analysis/pse/CPseDlg.h"
#include "gui/modules/applications/phoneline/CPleDlg.h"
#include "gui/modules/applications/plc/CPlcDlg.h"
#include "gui/modules/applications/wsola/CWsolaDlg.h"
#include "gui/modules/applications/resampling/CMultiDlg.h"
#include "gui/modules/applications/scrambling/CScrDlg.h"
#include "gui/modules/applications/watermark/CDwmDlg.h"
#include "gui/modules/compression/aac/CAACDlg.h"
#include "gui/modules/compression/adpcm/CAdpcmDlg.h"
#include "gui/modules/compression/companding/CCmpndDlg.h"
#include "gui/modules/compression/melp/CMelpDlg.h"
#include "gui/modules/compression/mp3/CMp3Dlg.h"
#include "gui/modules/compression/pcm/CPcmDlg.h"
#include "gui/modules/enhancement/kalman/CKemDlg.h"
#include "gui/modules/enhancement/mixmax/CMixmaxDlg.h"
#include "gui/modules/enhancement/npp/CNppDlg.h"
#include "gui/modules/enhancement/omlsa/COmlsaDlg.h"
#include "gui/modules/tools/amplitude/CGainDlg.h"
#include "gui/modules/tools/noise/CNoiseDlg.h"
#include "gui/modules/tools/quality/CQevalDlg.h"
#include "gui/modules/tools/svp56/CSVP56Dlg.h"
#include "gui/modules/tools/template/CTpltDlg.h"
#include "gui/modules/tools/wavegen/CWaveGenDlg.h"
#include "gui/resources/ResourceIds.h"

// Each call builds a new map from command id to factory, and each factory makes a new dialog with
// new on every call.
std::map<int, ModuleFactory> BuiltInModuleFactories() {
    // std::map orders the entries by id whatever the listing order. If two entries share an id,
    // only the first listed is kept, because initializer-list construction skips duplicate keys.
    // To add a module, add one pair with its command id and a lambda that returns its dialog.
    return {
        {ID_MODULE_SPEECH_FEATURES, []() -> CModuleDialog* { return new CSpftrDlg; }},
        {ID_MODULE_PSE, []() -> CModuleDialog* { return new CPseDlg; }},
        {ID_MODULE_PCM, []() -> CModuleDialog* { return new CPcmDlg; }},
        {ID_MODULE_LPC, []() -> CModuleDialog* { return new CLpc10Dlg; }},
        {ID_MODULE_COMPANDING, []() -> CModuleDialog* { return new CCmpndDlg; }},
        {ID_MODULE_ADPCM, []() -> CModuleDialog* { return new CAdpcmDlg; }},
        {ID_MODULE_AAC, []() -> CModuleDialog* { return new CAACDlg; }},
        {ID_MODULE_MP3, []() -> CModuleDialog* { return new CMp3Dlg; }},
        {ID_MODULE_MELP, []() -> CModuleDialog* { return new CMelpDlg; }},
        {ID_MODULE_NOISE, []() -> CModuleDialog* { return new CNoiseDlg; }},
        {ID_MODULE_QUALITY, []() -> CModuleDialog* { return new CQevalDlg; }},
        {ID_MODULE_RESAMPLING, []() -> CModuleDialog* { return new CMultiDlg; }},
        {ID_MODULE_SCRAMBLING, []() -> CModuleDialog* { return new CScrDlg; }},
        {ID_MODULE_WATERMARK, []() -> CModuleDialog* { return new CDwmDlg; }},
        {ID_MODULE_GAIN, []() -> CModuleDialog* { return new CGainDlg; }},
        {ID_MODULE_WAVE_GENERATOR, []() -> CModuleDialog* { return new CWaveGenDlg; }},
        {ID_MODULE_TEMPLATE, []() -> CModuleDialog* { return new CTpltDlg; }},
        {ID_MODULE_SVP56, []() -> CModuleDialog* { return new CSVP56Dlg; }},
        {ID_MODULE_MIXMAX, []() -> CModuleDialog* { return new CMixmaxDlg; }},
        {ID_MODULE_NPP, []() -> CModuleDialog* { return new CNppDlg; }},
        {ID_MODULE_OMLSA, []() -> CModuleDialog* { return new COmlsaDlg; }},
        {ID_MODULE_KALMAN, []() -> CModuleDialog* { return new CKemDlg; }},
        {ID_MODULE_PLC, []() -> CModuleDialog* { return new CPlcDlg; }},
        {ID_MODULE_PHONE_LINE, []() -> CModuleDialog* { return new CPleDlg; }},
        {ID_MODULE_WSOLA, []() -> CModuleDialog* { return new CWsolaDlg; }},
    };
}
