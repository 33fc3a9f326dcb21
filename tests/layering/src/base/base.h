// Lowest area: includes nothing of ours.
