# Lays out a support folder as a run against the demo server leaves it: the configuration and
# the games' icons it downloaded. -DCONFIG= -DICONS= -DSUPPORT=
file(REMOVE_RECURSE ${SUPPORT})
file(MAKE_DIRECTORY ${SUPPORT})
file(COPY_FILE ${CONFIG} ${SUPPORT}/config.json)
file(GLOB icons ${ICONS}/more_games_*.png)
file(COPY ${icons} DESTINATION ${SUPPORT})
