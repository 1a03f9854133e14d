#pragma once
// The basement car park: bays in rows between concrete pillars, two aisles, ramps up to the
// street, strip lights under a low ceiling. Its measurements come from
// assets/world/carpark/Basement2.json.
namespace km { class Object; }

namespace world {

class RoadGraph;

km::Object* PlaceCarPark();
const RoadGraph* CarParkGraph();

}  // namespace world
