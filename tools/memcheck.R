# Exercises the main paths of every entry point on small data; run under
# valgrind (see README) to check memory safety.
library(Deredov)
set.seed(3)
nind <- 12L; nloci <- 3L
G <- matrix(sample(0:3, nind * 2 * nloci, replace = TRUE), nind)
G[cbind(c(2, 5), c(1, 3))] <- -999L
dams <- list(c(1L, 2L, 12L), c(3L, 12L)); sires <- list(c(4L, 5L, 12L), c(6L, 12L))
invisible(.C("mismatches", nind, 2L, lengths(dams), lengths(sires), nloci, c(0L, 7L),
             unlist(dams), unlist(sires), mmD = integer(5), mmS = integer(4),
             as.integer(t(G)), PACKAGE = "Deredov"))
try(.C("mismatches", nind, 1L, 0L, 1L, nloci, 0L, integer(0), 1L, integer(1), integer(1),
       as.integer(t(G)), PACKAGE = "Deredov"), silent = TRUE)
dam <- c(rep(nind, 4), 0L, 0L, 1L, 1L, 2L, 2L, 3L, 3L)
sire <- c(rep(nind, 4), 2L, 3L, 2L, 3L, 0L, 1L, 0L, 1L)
for (mt in 1:2) {
  g <- if (mt == 1) G else matrix(sample(c(0:2, -999L), nind * nloci, TRUE), nind)
  invisible(.C("legalG", nind, dam, sire, nloci, rep(4L, nloci), 4L, rep(0.25, 4 * nloci),
               as.integer(t(g)), legal = TRUE, mt, PACKAGE = "Deredov"))
}
if (file.exists(f <- "tools/memcheck-more.R")) source(f)
cat("memcheck script done\n")
