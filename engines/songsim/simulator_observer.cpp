/*
 * Defines the shared observer pointer, which starts out null.
 */
#include "simulator_observer.h"

namespace songsim {

const SimulatorObserver* simulatorObserver = nullptr;

}  // namespace songsim
