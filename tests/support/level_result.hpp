#pragma once
// A test that runs a level controller keeps its result to itself. The level end reads the last
// controller's result after its scene is gone, for the rest of the run, so without this a later
// test of the same program would read an earlier test's level (its number, its coins) instead of
// the chapter's stored one.
namespace km::test {

class FreshLevelResult {
public:
    FreshLevelResult();    // no level controller yet
    ~FreshLevelResult();   // and none left behind
    FreshLevelResult(const FreshLevelResult&) = delete;
    FreshLevelResult& operator=(const FreshLevelResult&) = delete;
};

}  // namespace km::test
