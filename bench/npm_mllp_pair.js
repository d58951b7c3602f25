// The npm MLLP pair of the network benchmark: simple-hl7's TCP server and TCP client in one
// process over loopback. Sends COUNT messages over CONNECTIONS connections, each connection
// sending the next message once the answer to the last has come, checks that each answer is
// an acknowledgement of that message, and prints one JSON line: messages, acknowledged (MSA-2
// equal to the message's control id) and the seconds the exchange took (start-up excluded).
//
//   node npm_mllp_pair.js NODE_MODULES MESSAGE_FILE COUNT CONNECTIONS
const path = require("path");
const fs = require("fs");

const [modules, file, countText, connectionsText] = process.argv.slice(2);
const hl7 = require(path.resolve(modules, "simple-hl7"));
const text = fs.readFileSync(file, "utf8").replace(/\r?\n/g, "\r").replace(/\r+$/, "");
const connections = Number(connectionsText);
const perConnection = Math.floor(Number(countText) / connections);
const message = new hl7.Parser({ segmentSeperator: "\r" }).parse(text);
const controlId = message.header.getField(8).toString(); // MSH-10: fields count from MSH-3

const server = hl7.Server.createTcpServer((err, req, res) => {
  if (!err) res.end();
});
server.start(0);
server.server.on("listening", async () => {
  const port = server.server.address().port;
  let acknowledged = 0;
  const start = process.hrtime.bigint();
  await Promise.all(
    Array.from({ length: connections }, () => new Promise((resolve, reject) => {
      const client = hl7.Server.createTcpClient({ host: "127.0.0.1", port, keepalive: true });
      let left = perConnection;
      const next = () => {
        if (left-- === 0) {
          client.close();
          return resolve();
        }
        client.send(message, (error, ack) => {
          if (error) return reject(error);
          if (ack.getSegment("MSA").getField(2).toString() === controlId) acknowledged++;
          // After the client's own bookkeeping of this answer, which follows the callback.
          setImmediate(next);
        });
      };
      next();
    })));
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  console.log(JSON.stringify({ messages: perConnection * connections, acknowledged, seconds }));
  server.stop();
  process.exit(0);
});
