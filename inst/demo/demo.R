# Mismatch screening on a small example.
library(Deredov)
set.seed(1)
nind <- 8L; nloci <- 5L
G <- matrix(sample(0:5, nind * 2 * nloci, replace = TRUE), nind)
dams <- list(c(1L, 2L, 8L), c(3L, 8L)); sires <- list(c(4L, 5L, 8L), c(6L, 7L, 8L))
r <- .C("mismatches", nind, 2L, lengths(dams), lengths(sires), nloci, c(0L, 1L),
        unlist(dams), unlist(sires), mmD = integer(5), mmS = integer(6), as.integer(t(G)),
        PACKAGE = "Deredov")
print(data.frame(offspring = rep(1:2, lengths(dams)), dam = unlist(dams), mismatches = r$mmD))
print(data.frame(offspring = rep(1:2, lengths(sires)), sire = unlist(sires), mismatches = r$mmS))
