// The customisation component on a real car model and the live catalogue: choices kept per car
// and shown on a fresh model, previews that store nothing, the unlock rules, coin payment as one
// checked spend and videos that count only for their own request.
#include <gtest/gtest.h>

#include "customisation_fixture.hpp"
#include "content/car_dynamic_data.hpp"
#include "customisation/car_customisation.hpp"
#include "engine/render/render_components.hpp"
#include "state/prefs_codec.hpp"
#include "store/not_enough_coins_popup.hpp"
#include "world/cars/car_look.hpp"
#include "world/cars/car_model.hpp"
#include "world/cars/car_model_parts.hpp"

namespace {

using namespace customisationtest;

// The helpers read what the model shows from its object tree, while the tests read the stored
// choices by key, so the screen and the store are checked apart from each other.
struct Customisation : CustomisationTest {
    // A car model as the garage shows it, with its customisation component started.
    CarCustomisation* Model(const char* car = kCar) {
        km::Object* root = km::CreateObject(std::string(car) + "Model");
        EXPECT_TRUE(world::BuildCarModel(car, root));
        // The component comes after the model is built, so the body, wheels and parts it works on
        // exist by then. `_modes` is set before any frame runs, so the first update already sees
        // it.
        auto* c = root->AddComponent<CarCustomisation>();
        c->_modes = 63;
        Run(0.02);
        return c;
    }
    static km::Object* Root(CarCustomisation* c) { return c->gameObject(); }
    // Returns the very material in the body's slot, so a test can compare pointers with the lists
    // in CarModelParts. The car is found by the name kept in those parts, so this also works on a
    // model without a CarCustomisation. `at` throws if the slot number lies beyond the materials.
    static km::Material* Slot(km::Object* root, bool decal) {
        auto spec = world::CarModelFor(root->GetComponent<world::CarModelParts>()->carName);
        auto* body = root->transform().Find("Body")->gameObject()->GetComponent<km::MeshRenderer>();
        return body->sharedMaterials.at(size_t(decal ? spec->decalSlot : spec->paintSlot)).get();
    }
    // Reads the front left wheel only. An empty string means nothing hangs under its Rim holder.
    static std::string RimName(km::Object* root) {
        auto* holder = root->transform().Find("Wheels/FrontLeft/Rim");
        return holder->childCount() ? holder->GetChild(0)->gameObject()->name : "";
    }
    // A path that does not exist counts as inactive, so an expected false does not prove that the
    // object is there.
    static bool Active(km::Object* root, const char* path) {
        auto* t = root->transform().Find(path);
        return t && t->gameObject()->activeSelf();
    }
    // The first option of the kind whose price is in the currency wanted (coins or videos only).
    static int OptionPricedIn(CarCustomisation* c, CO kind, bool coins, Finish f = Finish::GLOSSY) {
        // Starts at 1, so option 0 is never picked, whatever its price.
        for (int n = 1; n < c->OptionCount(kind); ++n) {
            CustomOptionPricing p = c->PriceOf(kind, n, f);
            // A price in both currencies counts as coins: 500 coins and 2 videos is found when
            // coins are wanted and passed over when videos are.
            if (coins ? p.Coins > 0 : (p.VideoAds > 0 && p.Coins == 0)) return n;
        }
        // Callers assert that the result is not negative before they use it as an option number.
        return -1;
    }
};

TEST_F(Customisation, EachChoiceIsKeptPerCarAndShownOnAFreshModel) {
    auto* c = Model();
    // Options 0 to 3 are unlocked first, because a click on a locked option only previews it and
    // would leave nothing to find after the restart.
    for (CO kind : {CO::COLORS, CO::DECALS, CO::RIMS, CO::SPOILERS, CO::NEONS, CO::POLICE_DECAL})
        for (int n = 0; n < 4; ++n) c->UnlockOption(n, kind, PriceOptions::COINS, 0, Finish::GLOSSY, false);
    // The finish has to be set before the colour is clicked, as the click stores both; matte is
    // stored as 3.
    c->selectedFinish = Finish::MATTE;
    c->ColorOptionClicked(2);
    c->RimOptionClicked(3);
    c->SpoilerOptionClicked(1);
    c->NeonOptionClicked(1);
    c->PoliceDecalOptionClicked(0);
    // One colour click writes the number under two keys, ColorNumber and CurrentColorOf, and both
    // must agree.
    EXPECT_EQ(PrefsPassThrough::getInt(keys::ColorNumber(kCar)), 2);
    EXPECT_EQ(PrefsPassThrough::getInt(keys::PaintFinish(kCar)), 3);
    EXPECT_EQ(PrefsPassThrough::getInt(keys::CurrentColorOf(kCar)), 2);
    EXPECT_FALSE(world::HasStoredLook("Beetle"));   // another car keeps its own

    // A restart: the store is closed and opened again, and the model is built afresh in another
    // scene; it shows every choice by itself.
    km::Prefs::Close();
    ASSERT_TRUE(km::Prefs::Open(dir / "prefs.db"));
    // The scene with the first model is gone after this, so `c` is not used again. The new object
    // gets no CarCustomisation: BuildCarModel alone has to bring back the stored look.
    km::Engine::Reset();
    km::Object* fresh = km::CreateObject("Fresh");
    ASSERT_TRUE(world::BuildCarModel(kCar, fresh));
    auto* parts = fresh->GetComponent<world::CarModelParts>();
    EXPECT_EQ(Slot(fresh, false), parts->paintMaterials[2].get());
    EXPECT_FLOAT_EQ(Slot(fresh, false)->smoothness(), world::FinishLookOf(Finish::MATTE).smoothness);
    EXPECT_EQ(RimName(fresh), "Rim_3");
    EXPECT_TRUE(fresh->transform().Find("Body/SpoilerAnchor/CustomSpoiler"));
    EXPECT_TRUE(Active(fresh, "Neon"));
    // The neon takes the place of the ordinary shadow under the car; a car without neon shows the
    // reverse.
    EXPECT_FALSE(Active(fresh, "Body/Shadow"));
    EXPECT_TRUE(Active(fresh, "Body/PoliceDecal"));
    auto spec = world::CarModelFor(kCar);
    EXPECT_EQ(parts->neonMaterial->color(), spec->neonPalette[1]);

    // A decal replaces the paint's look in the decal slot and is kept as the paint mode.
    auto* again = Model();
    again->UnlockOption(2, CO::DECALS, PriceOptions::COINS, 0, Finish::GLOSSY, false);
    again->DecalOptionClicked(2);
    // Paint mode 1 is DECAL. It is stored beside the colour number, which is how a fresh model
    // knows to show the decal.
    EXPECT_EQ(PrefsPassThrough::getInt(keys::PaintMode(kCar)), 1);
    km::Object* third = km::CreateObject("Third");
    ASSERT_TRUE(world::BuildCarModel(kCar, third));
    EXPECT_EQ(Slot(third, true), third->GetComponent<world::CarModelParts>()->decalMaterials[2].get());
}

TEST_F(Customisation, ACarNeverCustomisedKeepsTheModelsOwnLook) {
    km::Object* plain = km::CreateObject("Plain");
    ASSERT_TRUE(world::BuildCarModel(kCar, plain));
    auto* parts = plain->GetComponent<world::CarModelParts>();
    // Without a stored look the body wears the model's default paint, which is a different
    // material from the first one in paintMaterials.
    EXPECT_EQ(Slot(plain, false), parts->defaultPaint.get());
    EXPECT_EQ(Slot(plain, true), parts->defaultDecal.get());
    EXPECT_FALSE(Active(plain, "Neon"));
    EXPECT_TRUE(Active(plain, "Body/Shadow"));
}

TEST_F(Customisation, LookingAtALockedOptionStoresNothingAndReapplyingRestoresTheChoice) {
    auto* c = Model();
    km::Object* root = Root(c);
    auto* parts = root->GetComponent<world::CarModelParts>();
    // Neon 1 is the one stored choice in this test. It gives every restore below something to
    // return to other than the defaults.
    c->UnlockOption(1, CO::NEONS, PriceOptions::COINS, 0, Finish::GLOSSY, false);
    c->NeonOptionClicked(1);   // a paid choice the player has
    const std::string rimBefore = RimName(root);

    struct Case { const char* what; std::function<void()> look; std::string key; };
    const Case cases[] = {
        {"colour", [&] { c->ColorOptionClicked(3); }, keys::ColorNumber(kCar)},
        {"decal", [&] { c->DecalOptionClicked(1); }, keys::DecalNumber(kCar)},
        {"rim", [&] { c->RimOptionClicked(2); }, keys::RimNumber(kCar)},
        {"spoiler", [&] { c->SpoilerOptionClicked(0); }, keys::SpoilerNumber(kCar)},
        {"neon", [&] { c->NeonOptionClicked(2); }, keys::NeonNumber(kCar)},
        {"spectrum colour", [&] { c->ColorChangeInSpectrum({0.1f, 0.9f, 0.2f, 1}); }, keys::ColorNumber(kCar)},
        {"spectrum neon", [&] { c->SetNeonLightFromSpectrum({0.9f, 0.9f, 0.1f, 1}, false); }, keys::NeonNumber(kCar)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // -7 stands for a missing key. A rim never chosen reads -7 before and after; had the
        // preview stored 2, the second read would differ. This catches a newly written key as well
        // as a changed one.
        const int stored = PrefsPassThrough::getInt(k.key, -7);
        k.look();
        EXPECT_EQ(PrefsPassThrough::getInt(k.key, -7), stored);
        // A spectrum colour has a key of its own, which the comparison above would not notice.
        EXPECT_FALSE(PrefsPassThrough::hasKey(keys::SpectrumColor(kCar)));
        // Puts the stored choices back on the model. All cases share one model, so a preview that
        // survived this call would also spoil the cases after it.
        c->ApplyCustomOptions();
        // With no colour chosen, applying the options shows colour 0 from the paint list, while
        // the decal slot returns to the model's default.
        EXPECT_EQ(Slot(root, false), parts->paintMaterials[0].get());
        EXPECT_EQ(Slot(root, true), parts->defaultDecal.get());
        EXPECT_EQ(RimName(root), rimBefore);
        EXPECT_FALSE(root->transform().Find("Body/SpoilerAnchor/CustomSpoiler"));
        EXPECT_EQ(parts->neonMaterial->color(), world::CarModelFor(kCar)->neonPalette[1]);
        EXPECT_EQ(PrefsPassThrough::getInt(keys::NeonNumber(kCar)), 1);
    }
}

TEST_F(Customisation, UnlockRulesOfColoursAndOtherKinds) {
    auto* c = Model();
    EXPECT_TRUE(c->isOptionUnlocked(0, CO::COLORS));
    EXPECT_TRUE(c->isColorOptionUnlocked(0, Finish::GLOSSY));
    // The free first colour is free in glossy only; its chrome finish still has to be unlocked.
    EXPECT_FALSE(c->isColorOptionUnlocked(0, Finish::CHROME));
    EXPECT_FALSE(c->isOptionUnlocked(2, CO::COLORS));
    // Bought in metallic, but the key holds only the car and the colour number, so the purchase
    // opens the colour in every finish.
    c->UnlockOption(2, CO::COLORS, PriceOptions::COINS, 10, Finish::METALLIC, false);
    EXPECT_TRUE(PrefsCodec::GetBool(std::string(kCar) + "_colorUnlocked_2"));
    for (Finish f : kAllFinishes) EXPECT_TRUE(c->isColorOptionUnlocked(2, f));
    // The older key puts the colour before the car. Either form counts as unlocked, so players who
    // have only the old one keep their colour.
    PrefsCodec::SetBool(std::string("color_3_unlocked_") + kCar, true);   // the older key
    EXPECT_TRUE(c->isOptionUnlocked(3, CO::COLORS));
    // The kind is part of the key, so rim 1 does not open spoiler 1.
    c->UnlockOption(1, CO::RIMS, PriceOptions::COINS, 10, Finish::GLOSSY, false);
    EXPECT_TRUE(PrefsCodec::GetBool(std::string(kCar) + "_RIMS_1"));
    EXPECT_FALSE(c->isOptionUnlocked(1, CO::SPOILERS));
    // Owning an option is not wearing it: the answer changes only once the rim is clicked.
    EXPECT_FALSE(c->isAnyCustomisationApplied());
    c->RimOptionClicked(1);
    EXPECT_TRUE(c->isAnyCustomisationApplied());
    // A number below or above the list gives null, not an error.
    EXPECT_EQ(c->GetDecalIcon(-1), nullptr);
    EXPECT_EQ(c->GetDecalIcon(99), nullptr);
}

TEST_F(Customisation, CoinsArePaidInOneCheckedSpendAndNeverWhenShort) {
    auto* c = Model();
    const int rim = OptionPricedIn(c, CO::RIMS, true);
    ASSERT_GE(rim, 0);
    const int price = c->PriceOf(CO::RIMS, rim).Coins;

    // UpdateCoinBalance adds a difference, so the present balance is taken off to land on an exact
    // sum. With a price of 500 and 200 coins held it adds 299, leaving 499, one coin short.
    ScoreManager::UpdateCoinBalance(price - 1 - ScoreManager::GetCoinBalance());
    EXPECT_FALSE(c->SpendCoinsToSetOption(rim, CO::RIMS));
    // A refused purchase takes nothing, not even a part of the price, and opens the popup instead.
    EXPECT_EQ(ScoreManager::GetCoinBalance(), price - 1);
    EXPECT_FALSE(c->isOptionUnlocked(rim, CO::RIMS));
    ASSERT_TRUE(NotEnoughCoinsPopup::Instance);
    EXPECT_TRUE(NotEnoughCoinsPopup::Instance->shown());
    NotEnoughCoinsPopup::Instance->Close();

    // One more coin makes the balance equal to the price, the smallest sum that must be accepted,
    // and the purchase leaves exactly 0.
    ScoreManager::UpdateCoinBalance(1);
    int selected = 0;
    c->RimSelected.Add([&] { ++selected; });
    EXPECT_TRUE(c->SpendCoinsToSetOption(rim, CO::RIMS));
    EXPECT_EQ(ScoreManager::GetCoinBalance(), 0);
    EXPECT_TRUE(c->isOptionUnlocked(rim, CO::RIMS));
    // Paying does more than unlock: the rim is also selected, announced once and put on the
    // wheels.
    EXPECT_EQ(c->rimNumber(), rim);
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(RimName(Root(c)), "Rim_" + std::to_string(rim));

    // A colour costs the price of the finish it is shown in.
    const int colour = OptionPricedIn(c, CO::COLORS, true, Finish::CHROME);
    ASSERT_GE(colour, 0);
    const int chrome = c->PriceOf(CO::COLORS, colour, Finish::CHROME).Coins;
    // The balance was 0, so it now holds exactly the chrome price. A dearer finish's price would
    // be refused and a cheaper one would leave coins over, so ending at 0 shows that chrome was
    // charged.
    ScoreManager::UpdateCoinBalance(chrome);
    c->selectedFinish = Finish::CHROME;
    EXPECT_TRUE(c->SpendCoinsToSetOption(colour, CO::COLORS));
    EXPECT_EQ(ScoreManager::GetCoinBalance(), 0);
    EXPECT_EQ(c->paintFinish(), Finish::CHROME);
    EXPECT_EQ(c->colorNumber(), colour);
}

TEST_F(Customisation, VideosCountDownOnlyForTheirOwnRequestUntilTheOptionUnlocks) {
    auto* c = Model();
    const int decal = OptionPricedIn(c, CO::DECALS, false);
    ASSERT_GE(decal, 0);
    const int videos = c->PriceOf(CO::DECALS, decal).VideoAds;
    // At least two videos are needed, or the first would unlock the option and there would be no
    // state in between to check.
    ASSERT_GE(videos, 2);
    int counted = 0;
    c->VideoCountUpdated.Add([&] { ++counted; });

    c->WatchVideoToSetOption(decal, CO::DECALS);
    // The reward arrives some time after the request, so frames have to run before anything is
    // counted.
    Run(1.5);
    EXPECT_EQ(counted, 1);
    // Given the full number of videos, this returns how many are left: for an option of 3 it is 2
    // after the first and 0 at the end.
    EXPECT_EQ(c->GetVideoCountRequired(CO::DECALS, decal, videos), videos - 1);
    EXPECT_FALSE(c->isOptionUnlocked(decal, CO::DECALS));

    // Another screen's video pays its own request and counts nothing here.
    bool otherPaid = false;
    // This request goes straight to the ad helper with its own callback. If the component listened
    // to every reward, `counted` would rise to 2.
    VrelAdHelper::ShowRewardedVideo([&](bool ok) { otherPaid = ok; }, "rv_store");
    Run(1.5);
    EXPECT_TRUE(otherPaid);
    EXPECT_EQ(counted, 1);

    // Starts at 1 because one video has been watched already; an option of 3 needs two more
    // rounds.
    for (int i = 1; i < videos; ++i) {
        c->WatchVideoToSetOption(decal, CO::DECALS);
        Run(1.5);
    }
    EXPECT_EQ(counted, videos);
    EXPECT_TRUE(c->isOptionUnlocked(decal, CO::DECALS));
    EXPECT_EQ(c->GetVideoCountRequired(CO::DECALS, decal, videos), 0);
    // The last video also selects the decal and switches the paint mode, just as a coin purchase
    // selects what it buys.
    EXPECT_EQ(c->decalNumber(), decal);
    EXPECT_EQ(c->currentPaintMode(), world::CarPaintMode::DECAL);

    // A video that pays nothing counts nothing.
    const int rim = OptionPricedIn(c, CO::RIMS, false);
    ASSERT_GE(rim, 0);
    // The outcome is queued before the request, so that the next video shown is the one without a
    // reward.
    ads->QueueRewarded(RewardedOutcome::NoReward);
    c->WatchVideoToSetOption(rim, CO::RIMS);
    Run(1.5);
    EXPECT_EQ(counted, videos);
    // No progress entry is created at all, not even one holding zero.
    EXPECT_FALSE(PrefsPassThrough::hasKey(std::string(kCar) + "_RIMS_" + std::to_string(rim) + "_NoAdsWatched"));
}

TEST_F(Customisation, ADecalOnlyCarReadsDecalModeFirstAndCarsWithoutARecordUseTheirModelName) {
    auto* c = Model();
    c->_modes = static_cast<int>(CO::DECALS);
    // Has to come before the next check, because reading the paint mode is what stores it: with
    // decals as the only mode, the first read picks DECAL and writes 1.
    EXPECT_FALSE(PrefsPassThrough::hasKey(keys::PaintMode(kCar)));
    EXPECT_EQ(c->currentPaintMode(), world::CarPaintMode::DECAL);
    EXPECT_EQ(PrefsPassThrough::getInt(keys::PaintMode(kCar)), 1);
    // The test never sets the name; the component took it from the model and found its car record
    // with it.
    EXPECT_EQ(c->_carName, kCar);
    ASSERT_TRUE(c->thisCar);
    // These counts come from the live catalogue, so adding a colour or a police decal there means
    // changing them here.
    EXPECT_EQ(c->OptionCount(CO::COLORS), 5);
    EXPECT_EQ(c->OptionCount(CO::POLICE_DECAL), 1);
}

TEST_F(Customisation, FinishesAreDistinctMaterialsThatKeepTheirColour) {
    auto* c = Model();
    km::Object* root = Root(c);
    float last = -1.f;
    for (Finish f : kAllFinishes) {
        SCOPED_TRACE(static_cast<int>(f));
        c->PreviewFinish(f);
        // Fetched again after each preview, so the checks are made on whatever material the body
        // shows now.
        km::Material* paint = Slot(root, false);
        const auto want = world::FinishLookOf(f);
        EXPECT_FLOAT_EQ(paint->metallic(), want.metallic);
        EXPECT_FLOAT_EQ(paint->smoothness(), want.smoothness);
        EXPECT_FLOAT_EQ(paint->GetFloat("_Coat"), want.coat);
        EXPECT_EQ(paint->color(), world::CarModelFor(kCar)->palette[0]);
        // Metallic and smoothness are folded into one number, so 0.5 and 0.8 give 5.8. Each finish
        // is compared only with the one before it, and the starting -1 lets the first pass.
        EXPECT_NE(paint->metallic() * 10 + paint->smoothness(), last);
        last = paint->metallic() * 10 + paint->smoothness();
    }
    EXPECT_FALSE(PrefsPassThrough::hasKey(keys::PaintFinish(kCar)));   // looking stores nothing
}

}  // namespace
