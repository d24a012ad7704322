#include "debugging/logGroupSets.h"
#include "utilities/translationMarks.h"

std::vector<logGroupSet_t> loggingGroupSets() {
    auto set = [](const char* title, std::vector<std::string> codes) {
        return logGroupSet_t{dt::trString(title, "loggingGroupSets"), std::move(codes)};
    };
    return {
        set(KV_TRANSLATE_NOOP("loggingGroupSets", "Telemetry decoders"),
            {"s8dec", "S7dec", "5qtdec", "5qb2dec", "custand", "commdedop", "andec"}),
        set(KV_TRANSLATE_NOOP("loggingGroupSets", "Gui operations"),
            {"odsdia", "luahd", "ttip", "guiMW", "seCaller", "msgbox", "notWdg", "simpd", "mtmap"}),
        set(KV_TRANSLATE_NOOP("loggingGroupSets", "Audio"),
            {"mp3dec", "audpl", "audctl", "audpsrs", "plsrcf"}),
        set(KV_TRANSLATE_NOOP("loggingGroupSets", "Internet/intranet funtions"),
            {"emailsndr", "email", "weatfc", "locipwea", "lcurlDwlr"}),
        set(KV_TRANSLATE_NOOP("loggingGroupSets", "Telemetry processing"),
            {"tmHndPMgr", "tmHndSpd", "tmHndWgsC", "tmHndTmpF", "tmHndPres", "tmHndHumF", "tmHndFlTm",
             "tmHndHeGm", "tmHndRdCrr", "hndlCF"}),
        set(KV_TRANSLATE_NOOP("loggingGroupSets", "Reports"),
            {"trgPerid", "trgCust", "repTrgBs", "bsrptst", "repCtlr", "rptSeq"}),
        set(KV_TRANSLATE_NOOP("loggingGroupSets", "Telemetry data & specpoints"),
            {"tmData", "idsSPT", "idsSPS", "idsSPH", "idsSP", "cacctl"}),
        set(KV_TRANSLATE_NOOP("loggingGroupSets", "Meteosession"), {"stFlyUp", "msess"}),
        set(KV_TRANSLATE_NOOP("loggingGroupSets", "Application core routines"),
            {"moNtTm", "main", "taskctl", "taske", "apprecc", "zmapp", "notel"}),
        set(KV_TRANSLATE_NOOP("loggingGroupSets", "Options and configuration"),
            {"tdhStd", "optHldr", "optn"}),
        set(KV_TRANSLATE_NOOP("loggingGroupSets", "Geo math"), {"geoUtils", "egmin"}),
        set(KV_TRANSLATE_NOOP("loggingGroupSets", "Application components"),
            {"luaffmt", "kmmic", "comprt", "exttmdec", "lgSearh", "extapi1", "candec", "compsctl", "appCmpBs",
             "scexecCtx"}),
        set(KV_TRANSLATE_NOOP("loggingGroupSets", "Arhive"), {"arhvr", "arcctl", "cacctl"}),
        set(KV_TRANSLATE_NOOP("loggingGroupSets", "File formats"), {"fmtMetAvg", "isoJrnl", "fmrZmdf"}),
        set(KV_TRANSLATE_NOOP("loggingGroupSets", "Tesseline locator"), {"lcpTcp", "hwLocTs", "lcppckt"}),
        set(KV_TRANSLATE_NOOP("loggingGroupSets", "BS Ostra"), {"tunOstEtSb", "ostUdpConn", "ostraFndr"}),
        set(KV_TRANSLATE_NOOP("loggingGroupSets", "Hardware common"),
            {"syscmpt", "bsHwre", "tunBase", "hwblSim"}),
    };
}
