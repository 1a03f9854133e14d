#pragma once
// The revive offer of a lost level: the price of the next coin revive, paying it through the
// wallet, and, in a run without the revive panel, the wait for a choice.
namespace revive_offer {

// The next coin revive of this level: the first, second, then third and later price.
int Price();
// The balance covers that price.
bool CanPayCoins();
// Charges the next revive through the wallet and counts it; false, with nothing charged, when
// the balance does not cover the price.
bool PayCoins();

}  // namespace revive_offer

// With no revive panel in the run, the offer waits for a choice and ends after 7 s of real time.
class ReviveWait {
public:
    void Start();
    void Stop() { waiting_ = false; }
    bool Over() const;

private:
    bool waiting_ = false;
    double since_ = 0;   ///< s of real time since start-up when the offer opened
};
