// The MQTT and UDP transports' one entry: exported by the outputs module the window loads when
// it makes its first output (kavrelo-outputs.so), registered directly where they are linked.
#include "output/mqttoutput.h"
#include "output/outputtransports.h"
#include "output/udpoutput.h"

extern "C" Q_DECL_EXPORT uwb::SampleOutput *kavrelo_make_output(const uwb::OutputSettings &settings,
                                                                 const uwb::OutputTarget &target)
{
    if (target.kind == uwb::OutputTarget::Udp)
        return new uwb::UdpOutput(settings, target);
    return new uwb::MqttOutput(settings, target);
}
