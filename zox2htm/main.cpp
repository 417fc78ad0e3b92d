// zox2htm: shows the articles of an issue's source text and exports them.
#include "platform/pc.h"
#include "zox2htm/zox2htm.h"

int main(int argc, char** argv) { return pc::RunInteractive(argc, argv, zox2htm::RunZox2Htm); }
