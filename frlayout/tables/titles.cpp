// The two games as frlayout knows them: their releases, rebuild plans, layout tables and facts.
#include "frlayout/tables/titles.h"

#include "patchers/elvane/elvane_layout_facts.h"
#include "patchers/elvane/elvane_plan.h"
#include "patchers/elvane/elvane_releases.h"
#include "patchers/elvane/elvane_tables.h"
#include "patchers/velmora/velmora_layout_facts.h"
#include "patchers/velmora/velmora_plan.h"
#include "patchers/velmora/velmora_releases.h"
#include "patchers/velmora/velmora_tables.h"

namespace {

// Adapts the Velmora check to the shared signature. Velmora has no sound runs, so the sound tables
// are ignored.
std::vector<std::string> brokenVelmoraFacts(const NameTable& names, const SoundOffsetTable*) {
    return brokenVelmoraLayoutFacts(names);
}

}  // namespace

// titleDataFiles indexes the sound files by run, so there must be one per run.
static_assert(kElvaneSoundFileCount == kElvaneSoundRunCount, "a table file for each sound run of the plan");

// The published Elvane source list holds exactly the destination's names; the Velmora one holds
// the one European file more that lies among them.
const Title kTitles[2] = {
    {"elvane", kElvaneDisplayName, &kElvane, &ElvaneRebuildPlan, &kElvaneNameTable, kElvaneSoundRuns, kElvaneSoundRunCount,
     false, "patchers/elvane/data", kElvaneNamesFile, kElvaneSoundFiles, brokenElvaneLayoutFacts},
    {"velmora", kVelmoraDisplayName, &kVelmora, &VelmoraRebuildPlan, &kVelmoraNameTable, nullptr, 0, true,
     "patchers/velmora/data", kVelmoraNamesFile, kVelmoraSoundFiles, brokenVelmoraFacts},
};

// Exact, case-sensitive match on the short name; nullptr when none matches.
const Title* findTitle(const std::string& name) {
    for (const Title& title : kTitles) {
        if (name == title.name) return &title;
    }
    return nullptr;
}

PlanPlaces planPlaces(const Title& title) {
    // Every place starts at zero, and the plan walk below fills in what its steps name.
    PlanPlaces places{0, {0, 0, 0, title.keepUnnamedFiles}, {}, {}};
    uint64_t target = 0;
    // target is the byte offset in the rebuilt US image where step i writes, the sum of the
    // written sizes of the steps before it: steps writing 4096 and 8192 bytes put the third step
    // at 12288.
    for (size_t i = 0; i < title.plan->count; ++i) {
        const RebuildStep& step = title.plan->steps[i];
        if (step.kind == StepKind::NameTable) {
            // Step numbers count from one. If a plan had several name steps, the last would win.
            places.nameStep = i + 1;
            // Byte offsets and lengths become whole sectors by truncating division.
            places.names.firstSector = static_cast<uint32_t>(target / kSectorSize);
            places.names.sectors = step.written / kSectorSize;
            places.names.baseSector = step.sourceOffset / kSectorSize;
        }
        if (step.kind == StepKind::SoundRun) {
            places.soundSteps.push_back(i + 1);
            // A sound run keeps byte positions: its US place is where the step writes, and its
            // European place is the step's source bytes.
            places.sounds.push_back({static_cast<uint32_t>(target), step.written, step.sourceOffset, step.sourceLength});
        }
        target += step.written;
    }
    return places;
}
