/*
 * Picks the car to offer from a rotating list and decides in which form to offer it. A stored
 * counter marks the place in the list, and the caller's status tells what was offered last. An
 * accepted car leaves the counter where it is, so the next choice meets the same car with the new
 * status and either moves to its next form or refuses it. A refusal moves the counter on to the
 * next entry.
 */
#include "levelend/car_offer_choice.hpp"

#include <nlohmann/json.hpp>

#include "content/car_dynamic_data.hpp"
#include "content/packs/level_pack_manager.hpp"
#include "levelend/game_over.hpp"
#include "levelend/test_drive.hpp"

using VGC = VrelGameConstants;

namespace caroffer {

// A car from an asset bundle needs its pack downloaded or already in memory; without a pack
// manager it counts as not downloaded.
bool Displayable(const _DynamicCarProperties& car) {
    if (!car.isAssetBundle) return true;
    auto* packs = LevelPackManager::instance.get();
    const int status = packs ? packs->GetPackStatus(car._CarName) : LevelPackManager::NOT_DOWNLOADED;
    return status == LevelPackManager::IS_DOWNLOADED || status == LevelPackManager::IS_LOADED_IN_MEMORY;
}

namespace {

// The entry at the rotation counter that names a catalogue car this chapter may show; entries
// that do not are stepped over (the counter moves on and the status starts afresh). Null after a
// whole turn of the list.
CarRecord NextCandidate(const nlohmann::json& list, Status& status) {
    const int n = static_cast<int>(list.size());
    for (int skips = 0; skips < n; ++skips) {
        // The wrap happens before reading, because increments elsewhere can leave the counter at
        // n. With three entries, a counter of 3 becomes 0.
        if (VGC::GetTestDriveCounter() >= n) VGC::SetTestDriveCounter(0);
        const nlohmann::json& e = list[VGC::GetTestDriveCounter()];
        std::string name;
        bool flag = false;
        if (e.is_object()) {
            // A malformed entry leaves the name empty and the flag false, and is then stepped over
            // unless the lookup still yields a named car.
            if (auto it = e.find("car"); it != e.end() && it->is_string()) name = it->get<std::string>();
            if (auto it = e.find("flag"); it != e.end() && it->is_boolean()) flag = it->get<bool>();
        }
        CarRecord car = testdrive::FindCar(name, true);
        if (car && !car->_CarName.empty() && !GameOver::CarShouldNotBeShownForChapter(flag)) return car;
        VGC::TestDriveCounterIncrement();
        status = Status::None;
    }
    return nullptr;
}

}  // namespace

// One choice: up to N candidates by the offer table (or as cars to drive with the all-cars or
// all-chapters right), then up to N again as cars to drive.
CarRecord Choose(int passes, Status& status) {
    if (auto* catalogue = CarDynamicData::carDynamicData.get())
        for (const CarRecord& c : catalogue->SortedDynamicCars)
            if (c && testdrive::Owned(c->_CarName)) testdrive::MarkOwned(*c);
    // The list's size bounds both loops below, so a choice ends even when every candidate is
    // refused.
    const nlohmann::json list = VGC::TestDriveUpsellList();
    const int n = static_cast<int>(list.size());
    if (n == 0) return nullptr;
    const bool rights = VGC::AllCarsRight.get() || VGC::AllChaptersRight.get();
    // Once passes exceeds the list's length, the offer table is skipped and only cars to drive are
    // tried.
    if (passes <= n)
        for (int k = 0; k < n; ++k) {
            CarRecord car = NextCandidate(list, status);
            if (!car) break;
            if (rights ? OfferToDrive(*car, status) : OfferByTable(*car, status)) return car;
            VGC::TestDriveCounterIncrement();
        }
    for (int k = 0; k < n; ++k) {
        CarRecord car = NextCandidate(list, status);
        if (!car) return nullptr;
        if (OfferToDrive(*car, status)) return car;
        VGC::TestDriveCounterIncrement();
    }
    return nullptr;
}

// Accepts an unlocked, displayable car other than the current one. An unsuitable car leaves the
// status alone. If the drive button was the last offer, the car is refused once and the status
// cleared, so the rotation moves on and the next suitable car is accepted.
bool OfferToDrive(const _DynamicCarProperties& car, Status& status) {
    const bool current = car._CarName == VGC::CurrentCar.get();
    if (!car._IsCarUnlocked || !Displayable(car) || current) return false;
    if (status == Status::DriveButtonShown) {
        status = Status::None;
        return false;
    }
    status = Status::DriveButtonShown;
    return true;
}

// Steps a locked car through its forms of offer, one per accepted call; when they are used up it
// clears the status and refuses, which sends the rotation on. Unlocked cars are always refused
// here.
bool OfferByTable(const _DynamicCarProperties& car, Status& s) {
    const bool current = car._CarName == VGC::CurrentCar.get();
    if (car._IsCarUnlocked && current) return false;
    if (car._IsCarUnlocked || !Displayable(car)) {
        s = Status::None;
        return false;
    }
    const bool testDrive = testdrive::IsTestDriveCar(car);
    const int videos = testdrive::VideosLeft(car);
    if (testDrive && videos >= 1) {
        // With videos left there is one offer per round: from None the status becomes
        // TestDriveShown, and the next call refuses. From VideoAdShownIntrest it becomes
        // VideoAdShown instead, and then refuses.
        if (s == Status::TestDriveShown || s == Status::VideoAdShown) {
            s = Status::None;
            return false;
        }
        s = s == Status::VideoAdShownIntrest ? Status::VideoAdShown : Status::TestDriveShown;
    } else if (testDrive && testdrive::LevelsLeft(car) > 0 && !current) {
        // With no videos but levels left there are two offers: None leads to
        // TestDriveNowButtonShown, then to VideoAdShown, and the third call refuses.
        if (s == Status::VideoAdShown) {
            s = Status::None;
            return false;
        }
        s = s == Status::VideoAdShownIntrest || s == Status::TestDriveNowButtonShown ? Status::VideoAdShown
                                                                                     : Status::TestDriveNowButtonShown;
    } else {
        // The remaining locked cars, including a current one without videos left, get a single
        // VideoAdShown before the refusal.
        if (s == Status::VideoAdShown) {
            s = Status::None;
            return false;
        }
        s = Status::VideoAdShown;
    }
    return true;
}

}  // namespace caroffer
