#pragma once

// mqtt:// and mqtts://: each module's samples on "PREFIX/<module>/ranging" over a connection of
// its own, whose retained "PREFIX/<module>/status" reads "online" while it is up and "offline"
// (its last will) when it is lost. Until a module's connection is up, one connection without a
// will shows whether the broker can be reached at all.

#include "output/sampleoutput.h"

namespace uwb {

class MqttOutput : public SampleOutput
{
    Q_OBJECT

public:
    MqttOutput(const OutputSettings &settings, const OutputTarget &target);
    ~MqttOutput() override;

protected:
    void work() override;
};

} // namespace uwb
