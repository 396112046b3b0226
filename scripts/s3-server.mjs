// A real S3-compatible server on loopback for tests, benches and the
// development setup: npm's @20minutes/s3rver (a kept fork of s3rver that
// checks AWS Signature V4 and answers ListObjectsV2 with continuation
// tokens), storing objects in a folder.
//
//   ZELVORA_S3_ACCESS_KEY=… ZELVORA_S3_SECRET_KEY=… \
//     node --openssl-legacy-provider scripts/s3-server.mjs --dir=DIR [--port=N] [--bucket=NAME]… [--test-faults]
//
// Prints {"port": N} on one line once it listens (N is free one when --port
// is 0 or absent). The key pair comes from the environment so that no
// secret stands on a command line. --openssl-legacy-provider is needed
// because the server's continuation tokens use DES.
//
// --test-faults adds an unsigned control request for fault tests:
//   POST /__faults?count=N&mode=500|reset  → the next N requests answer 500
//   InternalError ("500") or have their connection dropped ("reset").
//   POST /__faults?count=N&mode=list-key&key=K&under=P  → the next N listings
//   asked with prefix P also name the object K (a hostile provider's listing).
import { createRequire } from 'node:module';
import crypto from 'node:crypto';

const require = createRequire(new URL('../web/package.json', import.meta.url));
const S3rver = require('@20minutes/s3rver');
const Account = require('@20minutes/s3rver/lib/models/account');

const args = process.argv.slice(2);
const value = (name) => args.filter((a) => a.startsWith(`--${name}=`)).map((a) => a.slice(name.length + 3));
const dir = value('dir')[0];
if (!dir) {
  console.error('s3-server: --dir=DIR is required');
  process.exit(2);
}
try {
  crypto.createCipheriv('des', Buffer.alloc(8), Buffer.alloc(8));
} catch {
  console.error('s3-server: run node with --openssl-legacy-provider (listing continuation tokens use DES)');
  process.exit(2);
}

const accessKey = process.env.ZELVORA_S3_ACCESS_KEY || 'zelvora-dev';
const secretKey = process.env.ZELVORA_S3_SECRET_KEY || 'zelvora-dev-secret';
// Only our key pair opens the server, not the package's built-in one.
Account.DUMMY_ACCOUNT.revokeAccessKey('S3RVER');
Account.DUMMY_ACCOUNT.createKeyPair(accessKey, secretKey);

const server = new S3rver({
  address: '127.0.0.1',
  port: Number(value('port')[0] || 0),
  silent: true,
  directory: dir,
  vhostBuckets: false,
  configureBuckets: value('bucket').map((name) => ({ name, configs: [] })),
});

if (args.includes('--test-faults')) {
  let faults = { count: 0, mode: '500' };
  server.middleware.unshift(async (ctx, next) => {
    if (ctx.method === 'POST' && ctx.path === '/__faults') {
      faults = {
        count: Number(ctx.query.count || 0),
        mode: String(ctx.query.mode || '500'),
        key: String(ctx.query.key || ''),
        under: String(ctx.query.under || ''),
      };
      ctx.status = 204;
      return;
    }
    if (faults.mode === 'list-key') {
      const listing = ctx.method === 'GET' && ctx.query['list-type'] === '2' && ctx.query.prefix === faults.under;
      await next();
      if (listing && faults.count > 0 && typeof ctx.body === 'string') {
        faults.count -= 1;
        const key = faults.key.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
        ctx.body = ctx.body.replace(
          '</ListBucketResult>',
          `<Contents><Key>${key}</Key><Size>7</Size></Contents></ListBucketResult>`,
        );
      }
      return;
    }
    if (faults.count > 0) {
      faults.count -= 1;
      if (faults.mode === 'reset') {
        ctx.req.socket.destroy();
        return;
      }
      ctx.status = 500;
      ctx.type = 'application/xml';
      ctx.body =
        '<?xml version="1.0" encoding="UTF-8"?><Error><Code>InternalError</Code>' +
        '<Message>We encountered an internal error. Please try again.</Message></Error>';
      return;
    }
    await next();
  });
}

const listening = await server.run();
console.log(JSON.stringify({ port: listening.port }));
const stop = () => server.close().finally(() => process.exit(0));
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
// A test program that crashed cannot stop its server: go when the parent does.
const parent = process.ppid;
setInterval(() => {
  if (process.ppid !== parent) stop();
}, 1000).unref();
