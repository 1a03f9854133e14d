#include "platform/app/app.hpp"

int main(int argc, char** argv) { return km::App::Main(argc, argv); }
