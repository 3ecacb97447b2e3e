#pragma once

// udp://host:port: one sample object per datagram.

#include "output/sampleoutput.h"

namespace uwb {

class UdpOutput : public SampleOutput
{
    Q_OBJECT

public:
    UdpOutput(const OutputSettings &settings, const OutputTarget &target);
    ~UdpOutput() override;

protected:
    void work() override;
};

} // namespace uwb
