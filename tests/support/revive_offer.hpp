#pragma once
// The revive pop-up's car offer on a bare object, awake with its car stand and with its own
// choice of car stopped: the test puts up the car it is about.
class ReviveScreenUpdate;

namespace km::test {

ReviveScreenUpdate* ReviveOfferAlone();

}  // namespace km::test
