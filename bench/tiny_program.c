/* The small executable that both launch timings start: it ends at once. */
int main(void) { return 0; }
