#pragma once
// The tunnel that joins the first city's east side to the second city's west side.
#include <string>

namespace km { class Object; }

namespace world {

class RoadGraph;

// Places the tunnel under a root of that name and opens the cities' tunnel mouths.
km::Object* PlaceTunnel(const std::string& rootName);
// Its two lanes, one each way, ending where the cities' lanes begin.
const RoadGraph* TunnelGraph();
// Takes away the barriers across the cities' tunnel mouths while a tunnel scene is loaded.
void OpenTunnelMouths();

}  // namespace world
