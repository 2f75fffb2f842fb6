// Placeholder program until the colour tool lands.
int main() { return 0; }
