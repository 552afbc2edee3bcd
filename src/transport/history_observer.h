#pragma once

#include <memory>

#include "physics/photon_state.h"

namespace qolva {

// What watches the histories of a run without taking part in them: the image receptor, the dose,
// the backscatter at the entrance surface.
// The history loop tells an observer where a history starts and ends, the energy each photon
// brings in, the energy left in a cell and the photon that leaves the phantom. An observer draws
// no random number and changes nothing of the run, so a run is the same to the bit with or
// without it.
class HistoryObserver {
 public:
  virtual ~HistoryObserver() = default;

  virtual void startHistory() {}
  // The energy of the photon as it enters, keV.
  virtual void incident(double /*keV*/) {}
  // The photon as it enters the phantom: its entry point on the surface z = 0 and its direction
  // from the focal spot, before its first flight.
  virtual void entered(const PhotonState& /*photon*/) {}
  // A photon that met the one entry point on the beam axis, which has no direction: not followed.
  virtual void unfollowed(double /*keV*/) {}
  // Energy left in a cell, numbered from 1 as the grid numbers them.
  virtual void deposit(int /*cellX*/, int /*cellY*/, int /*cellZ*/, double /*keV*/) {}
  // The photon leaving the phantom, as it was at the start of its last flight.
  virtual void escape(const PhotonState& /*photon*/) {}
  virtual void endHistory() {}

  // The events above, as bits of what events() returns.
  enum Event : unsigned {
    kStartHistory = 1u << 0,
    kIncident = 1u << 1,
    kEntered = 1u << 2,
    kUnfollowed = 1u << 3,
    kDeposit = 1u << 4,
    kEscape = 1u << 5,
    kEndHistory = 1u << 6,
    kEveryEvent = (1u << 7) - 1,
  };
  // The events this observer is told of, those it overrides; the list tells it of no other, so
  // that an event a tally ignores costs a history no call.
  virtual unsigned events() const { return kEveryEvent; }

  // Starts the tally anew.
  virtual void clear() = 0;
  // Adds what an observer of the same kind and settings tallied.
  virtual void addFrom(const HistoryObserver& other) = 0;
  // An observer of the same kind and settings with nothing tallied: for a block of a study that
  // is tallied on its own and added afterwards.
  virtual std::unique_ptr<HistoryObserver> emptyCopy() const = 0;
  // Trades tallies with an observer of the same kind by moving them, so that each keeps its
  // address: a window shows a study's blocks in the place of the tally its panes read.
  virtual void swapTallies(HistoryObserver& other) noexcept = 0;
  // The tally's name where a run is written out ("receptor", "dose", "backscatter").
  virtual const char* name() const = 0;
};

}  // namespace qolva
