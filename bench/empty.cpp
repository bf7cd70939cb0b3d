// Does nothing and ends with status 0, which main returns implicitly.
int main() {}
