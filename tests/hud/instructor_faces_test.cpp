// The instructor's face: the chosen character or a weather level's friend, with or without its
// circle, and pictures only from inside the resources folder.
#include <gtest/gtest.h>

#include "hud/instructor_faces.hpp"

TEST(InstructorFaces, TheFaceIsTheChosenCharacterOrTheWeatherFriend) {
    struct Case {
        const char *chosen, *mode, *weatherFriend;
        bool withoutCircle;
        const char* face;
    } cases[] = {
        {"Emma", "Career", "Liam", false, "Char/Emma_happy"},
        {"Emma", "Career", "Liam", true, "CharWithoutCircle/Emma_happy"},
        {"Emma", "Weather", "Liam", true, "CharWithoutCircle/Liam_happy"},
        {"Emma", "Weather", "", false, "Char/Emma_happy"},   // a level that names no friend
    };
    for (const auto& c : cases)
        EXPECT_EQ(instructorfaces::FaceName(c.chosen, c.mode, c.weatherFriend, c.withoutCircle), c.face)
            << c.mode << " " << c.weatherFriend;
}

TEST(InstructorFaces, PicturesComeOnlyFromTheResourcesFolder) {
    EXPECT_EQ(instructorfaces::ResourcePicture("Char/Emma_happy"), "resources/Char/Emma_happy.png");
    for (const char* name : {"", "Char/Nobody_happy", "../resources/Char/Emma_happy", "/etc/passwd",
                             "Char/../../world/cars/pictures/Audi R8"})
        EXPECT_EQ(instructorfaces::ResourcePicture(name), "") << name;
}
