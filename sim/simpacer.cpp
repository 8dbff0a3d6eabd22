/*
 * Maps pacer time onto the network's virtual clock: waiting advances it.
 */
#include "sim/simpacer.h"

#include "sim/network.h"

namespace sim {

qint64 SimPacer::nowMicros() const
{
    return m_network.nowMicros();
}

void SimPacer::elapse(qint64 micros)
{
    m_network.advance(micros);
}

} // namespace sim
