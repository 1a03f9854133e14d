#pragma once
// The people who walk to a car and away from it: a low, friendly figure made of a few rounded
// parts, and the animator of its walks ("Enter" walks to the door and gets in, "GetOut" gets out
// and walks away; both switches are bools of assets/anim/WalkFigure.controller.json).
//
//   <name>                 the animator's object; the walk group lines these up
//     Body                 hidden while waiting; the clips move and show it
//       Torso, Head, Hair
//       Hip_L, Hip_R       leg pivots at the hips (the clips swing them)  -> Leg
//       Shoulder_L/_R      arm pivots                                     -> Arm
#include <string>

namespace km { class Object; }

namespace world {

inline constexpr const char* kWalkFigureController = "anim/WalkFigure.controller.json";
inline constexpr int kWalkFigureLooks = 4;

// Builds one figure under parent; `look` (wrapped) picks the clothes and hair.
km::Object* BuildWalkFigure(km::Object* parent, std::string name, int look);

}  // namespace world
