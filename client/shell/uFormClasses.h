#pragma once

class TFormRegistry;

// Registers every form class of the program, once at start.
void RegisterFormClasses(TFormRegistry& registry);
