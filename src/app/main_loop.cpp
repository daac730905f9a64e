// Placeholder until the player shell lands.
