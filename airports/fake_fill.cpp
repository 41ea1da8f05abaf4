/*
 * Gives stands invented occupants: for each stand it collects airline and type pairs suited to the
 * kind of stand and the airport's region, draws one at random and appends it as a soft, fake
 * option. lf_fakeFill makes one context for the whole run, which carries the time slot and a
 * running number from stand to stand. Options a stand already has are kept.
 */
#include "airports/park_data.h"
#include "core/program_clock.h"
#include "core/random.h"
#include "liveries/dbase.h"

#include <fmt/format.h>

#include <span>

namespace {

struct FakeCandidate {
    const char *airline;
    const char *type;
};

constexpr FakeCandidate helicopterCandidate{"PVT", "EC35"};
constexpr FakeCandidate cargoCandidates[] = {
    {"FDX", "C208"}, {"FDX", "B752"}, {"FDX", "B763"}, {"UPS", "A306"}, {"DHK", "B763"}};
constexpr const char *generalAviationTypes[] = {"C172", "C206", "P28A", "PC12", "C550", "TBM9", "LJ25",
                                                "GLF6", "FA6X", "FA8X", "GLF4", "GLF5", "LJ60", "DHC7",
                                                "DH8A", "DH8C", "E550", "CL30", "GA6C"};
// FFT with A320 is listed twice, so where it fits it takes two places among the candidates.
constexpr FakeCandidate regionK[] = {{"UAL", "B77W"}, {"DAL", "B739"}, {"JBU", "BCS3"}, {"FFT", "A320"},
                                     {"UAL", "B78X"}, {"UAL", "B738"}, {"AAL", "B738"}, {"SKW", "E75L"},
                                     {"SWA", "B737"}, {"FFT", "A320"}};
constexpr FakeCandidate regionC[] = {{"ACA", "B789"}, {"ACA", "B38M"}, {"ROU", "A321"}, {"JZA", "CRJ9"}};
constexpr FakeCandidate regionE[] = {{"KLM", "B77W"}, {"SAS", "A320"}, {"EZY", "A320"}, {"RYR", "B738"},
                                     {"DLH", "A320"}, {"KLM", "B738"}, {"BAW", "A21N"}};
constexpr FakeCandidate regionZ[] = {{"CSA", "A320"}, {"CES", "A333"}, {"CES", "A321"}};
constexpr FakeCandidate regionR[] = {{"ANA", "A20N"}, {"JAL", "A35K"}, {"JAL", "B738"}};
// Added without a fit test, so a stand in a region without a table gets this pair whatever its
// size.
constexpr FakeCandidate otherRegion{"ZZZ", "B738"};

std::span<const FakeCandidate> lf_regionTable(char region) {
    switch (region) {
    case 'K':
        return regionK;
    case 'C':
        return regionC;
    case 'E':
        return regionE;
    case 'Z':
        return regionZ;
    case 'R':
        return regionR;
    default:
        return {};
    }
}

bool lf_fits(const Stand &stand, const char *type) {
    return stand.isBestFit(gf_halfSpanNm(type));
}

// When no type fits, the output stays empty and the stand gets no option.
void lf_addFitting(const Stand &stand, std::span<const FakeCandidate> table, std::vector<FakeCandidate> &out) {
    for (const FakeCandidate &candidate : table)
        if (lf_fits(stand, candidate.type)) out.push_back(candidate);
}

std::vector<FakeCandidate> lf_candidates(const Stand &stand, const std::string &icao) {
    std::vector<FakeCandidate> candidates;
    // The order decides for stands with several flags: heli goes before cargo, and cargo before
    // ramp. A cargo ramp thus draws from the cargo pairs.
    if (stand.heli) {
        candidates.push_back(helicopterCandidate);
    } else if (stand.cargo) {
        lf_addFitting(stand, cargoCandidates, candidates);
    } else if (!stand.ramp) {
        // The first letter picks the table. An empty code has no first letter to read, so '\0'
        // stands in and leads to the empty default table.
        const std::span<const FakeCandidate> table = lf_regionTable(icao.empty() ? '\0' : icao.front());
        if (table.empty())
            candidates.push_back(otherRegion);
        else
            lf_addFitting(stand, table, candidates);
    } else {
        for (const char *type : generalAviationTypes)
            if (lf_fits(stand, type)) candidates.push_back({"PVT", type});
    }
    return candidates;
}

} // namespace

void lf_fakeFill(const std::string &icao, std::vector<Stand> &standsOut) {
    FakeFillContext context;
    context.now = gf_slotTimeNow();
    // One bit marks the current half-hour: slot 3 gives binary 1000. The one is 64 bits wide
    // because shifting a 32-bit int by 32 or more is undefined.
    context.halfHours = std::uint64_t{1} << context.now.halfHour();
    context.number = 1;
    context.icao = icao;
    for (Stand &stand : standsOut)
        lf_fakeOptionsForStand(context, stand);
}

void lf_fakeOptionsForStand(FakeFillContext &context, Stand &stand) {
    const std::vector<FakeCandidate> candidates = lf_candidates(stand, context.icao);
    // Leaves before the number is raised, so stands without a candidate make no gap in the
    // numbering.
    if (candidates.empty()) return;
    const FakeCandidate &drawn = candidates[gf_randomIndex(candidates.size())];
    if (std::string_view(drawn.type).empty()) return;
    StandOption entry;
    entry.airline = drawn.airline;
    entry.type = drawn.type;
    entry.registration = fmt::format("REGFAKE{}", context.number);
    entry.callsignA = fmt::format("FAKE{}", context.number);
    entry.halfHours = context.halfHours;
    entry.weekday = context.now.weekday();
    // Continues from the last option, so a last id of 7 gives 8. This stays unique as long as the
    // last option has the highest id.
    entry.id = stand.options.empty() ? 1 : stand.options.back().id + 1;
    entry.soft = true;
    // lf_standsToSave drops options with this mark, in handmade data too.
    entry.fake = true;
    stand.options.push_back(std::move(entry));
    ++context.number;
}
