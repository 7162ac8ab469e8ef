// Gives the precompiled header the tests share a program to be built with; it has no tests.
