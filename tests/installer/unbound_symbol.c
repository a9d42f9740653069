/* A library that loads only lazily: the function it calls is defined nowhere. */
extern int fennick_fixture_nowhere(void);

int fennick_fixture_call(void) { return fennick_fixture_nowhere(); }
