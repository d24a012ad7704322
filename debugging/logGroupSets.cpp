#include "debugging/logGroupSets.h"

std::vector<logGroupSet_t> loggingGroupSets() {
    auto set = [](const char* title, std::vector<std::string> codes) {
        return logGroupSet_t{dt::trString(title, "loggingGroupSets"), std::move(codes)};
    };
    return {
        set("Telemetry decoders", {"s8dec", "S7dec", "5qtdec", "5qb2dec", "custand", "commdedop", "andec"}),
        set("Gui operations",
            {"odsdia", "luahd", "ttip", "guiMW", "seCaller", "msgbox", "notWdg", "simpd", "mtmap"}),
        set("Audio", {"mp3dec", "audpl", "audctl", "audpsrs", "plsrcf"}),
        set("Internet/intranet funtions", {"emailsndr", "email", "weatfc", "locipwea", "lcurlDwlr"}),
        set("Telemetry processing", {"tmHndPMgr", "tmHndSpd", "tmHndWgsC", "tmHndTmpF", "tmHndPres",
                                     "tmHndHumF", "tmHndFlTm", "tmHndHeGm", "tmHndRdCrr", "hndlCF"}),
        set("Reports", {"trgPerid", "trgCust", "repTrgBs", "bsrptst", "repCtlr", "rptSeq"}),
        set("Telemetry data & specpoints", {"tmData", "idsSPT", "idsSPS", "idsSPH", "idsSP", "cacctl"}),
        set("Meteosession", {"stFlyUp", "msess"}),
        set("Application core routines", {"moNtTm", "main", "taskctl", "taske", "apprecc", "zmapp", "notel"}),
        set("Options and configuration", {"tdhStd", "optHldr", "optn"}),
        set("Geo math", {"geoUtils", "egmin"}),
        set("Application components", {"luaffmt", "kmmic", "comprt", "exttmdec", "lgSearh", "extapi1",
                                       "candec", "compsctl", "appCmpBs", "scexecCtx"}),
        set("Arhive", {"arhvr", "arcctl", "cacctl"}),
        set("File formats", {"fmtMetAvg", "isoJrnl", "fmrZmdf"}),
        set("Tesseline locator", {"lcpTcp", "hwLocTs", "lcppckt"}),
        set("BS Ostra", {"tunOstEtSb", "ostUdpConn", "ostraFndr"}),
        set("Hardware common", {"syscmpt", "bsHwre", "tunBase", "hwblSim"}),
    };
}
