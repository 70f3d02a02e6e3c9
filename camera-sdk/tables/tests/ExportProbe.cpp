// A shared library made only of the code-name module, the way the SDK core
// links it, so that its dynamic symbol table can be checked.
