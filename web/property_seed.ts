// The properties run from one fixed seed in the ordinary test run, so a red
// run repeats exactly; LIRRA_PROPERTY_SEED=random (make fuzz) explores fresh
// inputs, and any number replays the seed a failure printed.
import fc from "fast-check";

const seed = process.env.LIRRA_PROPERTY_SEED;
if (seed !== "random") fc.configureGlobal({ seed: seed ? Number(seed) : 20261213 });
