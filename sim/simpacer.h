#pragma once

#include "link/pacer.h"

namespace sim {

class Network;

// Passes time on the simulated network at once: a wait costs no real time.
class SimPacer : public devlink::Pacer {
public:
    explicit SimPacer(Network &network) : m_network(network) {}
    qint64 nowMicros() const override;

protected:
    void elapse(qint64 micros) override;
    qint64 pollMicros() const override { return 200; }

private:
    Network &m_network;
};

} // namespace sim
