// A range of real values with a minimum, a maximum and a step.
#pragma once

// The owner sets all three values; there is no empty state.
class CDiapazon {
  public:
    double min, max, step;

    CDiapazon() : min(0.0), max(0.0), step(0.0) {}
    CDiapazon(double dMin, double dMax, double dStep) : min(dMin), max(dMax), step(dStep) {}
    CDiapazon(const CDiapazon&) = default;
    CDiapazon& operator=(const CDiapazon&) = default;
    virtual ~CDiapazon() {}

    // When min is above max: exchange them (bSwap) or set both to 0; the step
    // becomes its absolute value in every case.
    virtual void Normalize(bool bSwap);
    // |max - min|.
    virtual double GetSZ() const;
};
