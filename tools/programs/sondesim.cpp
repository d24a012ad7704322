// Synthesises the signal of a model radiosonde flight as the station's
// receiver would hand it on: signed 8-bit samples of the Manchester-coded
// packets of an S7, S7-NMEA or S8 sonde, and a truth file of what was sent.
//
// Usage: sondesim [options]; sondesim --help lists them.
#include "geoMath/egmCorrectorInterpolator.h"
#include "tools/sondesim/commandLine.h"
#include "tools/sondesim/flightSimulator.h"
#include "tools/sondesim/hwblSampleWriter.h"
#include "tools/sondesim/rawSampleWriter.h"
#include "tools/sondesim/truthCsvWriter.h"
#include "utilities/numberText.h"

#include <iostream>
#include <memory>

namespace {

constexpr int exitUsage = 2;
constexpr int exitFailure = 1;
constexpr float geoidGridStepMinutes = 2.5f;

void printSummary(std::ostream& out, const sondeSim::flightSimulator& sim,
                  const sondeSim::simulationSummary_t& s) {
    using kvUtils::fixedText;
    using kvUtils::integerText;
    const sondeSim::flightModel& model = sim.model();
    out << "sondesim: " << sondeSim::sondeKindName(sim.settings().kind) << ", " << integerText(s.packets)
        << " packets, " << integerText(s.samples) << " samples at " << integerText(sim.settings().sampleRate)
        << " Hz\n"
        << "launch " << fixedText(model.launchTime(), 1) << " s, burst " << fixedText(model.burstTime(), 1)
        << " s at " << fixedText(model.parameters().burstHeight, 0) << " m, landing "
        << fixedText(model.landingTime(), 1) << " s; highest packet " << fixedText(s.maxHeight, 1) << " m\n"
        << "damaged packets " << integerText(s.damagedPackets) << " (" << integerText(s.flippedBits)
        << " flipped bits)\n";
}

} // namespace

int main(int argc, char** argv) {
    sondeSim::commandLine_t options;
    std::string error;
    if (!sondeSim::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::cerr << "sondesim: " << error << "\n" << sondeSim::usageText();
        return exitUsage;
    }
    if (options.help) {
        std::cout << sondeSim::usageText();
        return 0;
    }

    std::shared_ptr<egm2008::correctorInterpolator> geoid;
    sondeSim::flightModel::undulationFunction undulation;
    if (!options.geoidPath.empty()) {
        geoid = std::make_shared<egm2008::correctorInterpolator>(options.geoidPath, geoidGridStepMinutes);
        if (geoid->rowsLoaded() == 0) {
            std::cerr << "sondesim: cannot read the geoid grid " << options.geoidPath << "\n";
            return exitFailure;
        }
        undulation = [geoid](double lat, double lon) {
            float n = 0;
            geoid->calcValue(static_cast<float>(lat), static_cast<float>(lon), n);
            return static_cast<double>(n);
        };
    }

    sondeSim::flightSimulator sim(options.settings, undulation);
    sondeSim::rawSampleWriter raw;
    sondeSim::hwblSampleWriter hwbl;
    if (!options.hwblPath.empty()) {
        if (!hwbl.open(options.hwblPath, options.hwblFull, options.settings.sampleRate)) {
            std::cerr << "sondesim: cannot write " << options.hwblPath << "\n";
            return exitFailure;
        }
        sim.addSampleSink(&hwbl);
    }
    sondeSim::truthCsvWriter truth;
    if (!options.rawPath.empty()) {
        if (!raw.open(options.rawPath)) {
            std::cerr << "sondesim: cannot write " << options.rawPath << "\n";
            return exitFailure;
        }
        sim.addSampleSink(&raw);
    }
    if (!options.truthPath.empty()) {
        if (!truth.open(options.truthPath, sim.encoder().fieldNames())) {
            std::cerr << "sondesim: cannot write " << options.truthPath << "\n";
            return exitFailure;
        }
        sim.setTruthWriter(&truth);
    }

    sondeSim::simulationSummary_t summary;
    const bool sent = sim.run(summary);
    const bool rawClosed = raw.close() && hwbl.close();
    const bool truthClosed = truth.close();
    if (!sent || !rawClosed || !truthClosed) {
        std::cerr << "sondesim: writing the output failed\n";
        return exitFailure;
    }
    // The samples may be on standard output.
    printSummary(options.rawPath == "-" ? std::cerr : std::cout, sim, summary);
    return 0;
}
